// Writes half of a save through SafeSave, says which way it writes, then waits to be
// killed: what a program killed in the middle of a save leaves behind. With "commit" after
// the arguments, the save is ended instead and the program exits.
// Arguments: work folder, target file, bytes to write[, commit].
#include "Permissions.h"
#include "core/SafeSave.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 4 && argc != 5) return 2;
    korvel::test::PermissionChecksApply checks; // a read-only folder refuses root too
    korvel::SafeSave::setWorkFolder(QString::fromLocal8Bit(argv[1]));
    static korvel::SafeSave save(QString::fromLocal8Bit(argv[2]));
    if (!save.open() || !save.write(QByteArray(QByteArray(argv[3]).toInt(), 'n'))) {
        std::printf("failed %s\n", qPrintable(save.errorString()));
        return 1;
    }
    if (argc == 5) {
        if (save.commit()) return 0;
        std::printf("failed %s\n", qPrintable(save.errorString()));
        return 1;
    }
    std::printf("%s\n", save.isDirect() ? "direct" : "atomic");
    std::fflush(stdout);
    for (;;)
        pause();
}
