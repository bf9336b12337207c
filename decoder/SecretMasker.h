#pragma once
// Masks the SIM secrets in received text on its way to the log: the value of a ">PIN1=" or
// ">PIN2=" line and the password (third field) of an ">ISS1=" or ">ISS2=" line. It follows
// the stream, not the block: a block that ends inside a key or a secret (a read that filled
// the buffer before the line end) leaves its state to the next one, so a secret split
// across blocks is masked in each part.

#include <QByteArray>

namespace korvel {

class SecretMasker {
  public:
    // The block as it goes to the log. Each run of secret bytes within the block becomes one
    // mask; a key followed by an empty value is followed by the mask all the same.
    QByteArray mask(const QByteArray& block);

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
