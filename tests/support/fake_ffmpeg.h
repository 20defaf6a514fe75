#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "scoped_env.h"

namespace quorvel::testing {

// The only folder on PATH while it lives, holding an "ffmpeg" that exits with the
// chosen code and counts its runs, or one slow to answer; without one no ffmpeg
// can be found.
class FakeFfmpeg {
  public:
    FakeFfmpeg() : _path("PATH", _folder.path().toLocal8Bit()) {}

    void install(int exitCode) {
        QFile script(_folder.filePath("ffmpeg"));
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTextStream(&script) << "#!/bin/sh\necho run >> '" << _folder.filePath("runs") << "'\nexit "
                             << exitCode << "\n";
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // An "ffmpeg" that answers only once `answer` exists (given up after 30 s, so
    // that a caller that waits for it on the same thread fails instead of hanging).
    void installAnsweringOnlyOnce(const QString& answer) {
        QFile script(_folder.filePath("ffmpeg"));
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTextStream(&script) << "#!/bin/sh\nfor i in $(/usr/bin/seq 300); do [ -e '" << answer
                             << "' ] && exit 0; /bin/sleep 0.1; done\nexit 1\n";
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void remove() { QFile::remove(_folder.filePath("ffmpeg")); }

    int runs() const {
        QFile file(_folder.filePath("runs"));
        if (!file.open(QIODevice::ReadOnly)) return 0;
        return static_cast<int>(file.readAll().count('\n'));
    }

  private:
    QTemporaryDir _folder;
    ScopedEnv _path;
};

}  // namespace quorvel::testing
