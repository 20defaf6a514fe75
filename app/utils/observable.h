#pragma once

#include <concepts>
#include <utility>

#include "utils/change_notifier.h"

namespace quorvel {

// A holder of one value that calls its listeners synchronously inside the
// assignment when the value changes. Types without equality (such as option
// records that are replaced as a whole) notify on every assignment.
template <typename T>
class Observable : public ChangeNotifier {
public:
    Observable() = default;
    explicit Observable(T initial) : _value(std::move(initial)) {}

    const T& value() const { return _value; }
    const T& operator()() const { return _value; }

    void set(T newValue) {
        if constexpr (std::equality_comparable<T>) {
            if (_value == newValue) return;
        }
        _value = std::move(newValue);
        notifyListeners();
    }

    Observable& operator=(T newValue) {
        set(std::move(newValue));
        return *this;
    }

private:
    T _value{};
};

}  // namespace quorvel
