#pragma once
// Masks the SIM secrets in received text on its way to the log: the value of a ">PIN1=" or
// ">PIN2=" line and the password (third field) of an ">ISS1=" or ">ISS2=" line. Whatever
// the block's own decoding takes for a secret is masked, byte for byte as the field scanner
// takes it (its fields run on past a lone CR, and past a line feed inside the block). It
// also follows the stream, not only the block: a block that ends inside a key or a secret
// (a read that filled the buffer before the line end) leaves its state to the next one, so a
// secret split across blocks is masked in each part.

#include <QByteArray>

#include <array>
#include <string_view>

namespace korvel {

class FieldScanner;

// A line that carries a SIM secret: its key and the number of fields before the secret,
// each ended by ';'. The secret is the next field, ended by CR; the decoder takes the
// fields so.
struct SecretLine {
    std::string_view key;
    int fieldsBefore = 0;
};
inline constexpr std::array<SecretLine, 4> secretLines{{
    {">PIN1=", 0},
    {">PIN2=", 0},
    {">ISS1=", 2},
    {">ISS2=", 2},
}};

class SecretMasker {
  public:
    // The scanner's block as it goes to the log. Each run of secret bytes within the block
    // becomes one mask; a key followed by an empty value is followed by the mask all the same.
    QByteArray mask(const FieldScanner& scan);

    // Forgets a line left unfinished by the last block (a new stream starts).
    void reset();

  private:
    enum class State {
        Scan,      // looking for a key
        IssFields, // after an ISS key: counting separators up to the password
        Secret,    // inside a secret, up to the line end
    };
    static constexpr int keyLength = 6; // ">PIN1=", ">ISS2=", ...

    // Extends the partial key match by one byte; answers the key it completes, or nullptr.
    const char* matchKey(char c);

    State state_ = State::Scan;
    int separators_ = 0;
    // The longest end of the current line that begins some key.
    char partial_[keyLength] = {};
    int partialLength_ = 0;
};

} // namespace korvel
