#pragma once

#include <QByteArray>

namespace quorvel::testing {

// Sets an environment variable while it lives.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const QByteArray& value) : _name(name), _saved(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() { qputenv(_name, _saved); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* _name;
    QByteArray _saved;
};

}  // namespace quorvel::testing
