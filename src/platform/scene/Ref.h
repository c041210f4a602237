#pragma once

#include "platform/base/Errors.h"

#include <string>

namespace sonotouch {

/// A reference that may be unset, like an unassigned field of a component. Using it while
/// unset throws NullReferenceError naming the field instead of dereferencing null.
template <class T>
class Ref {
public:
    constexpr Ref() = default;
    constexpr Ref(T* p) : m_ptr(p) {} // NOLINT: implicit on purpose, fields are assigned pointers
    constexpr explicit Ref(const char* name, T* p = nullptr) : m_ptr(p), m_name(name) {}

    Ref& operator=(T* p) {
        m_ptr = p;
        return *this;
    }
    Ref(const Ref&) = default;
    // Assigning keeps this field's name: the name belongs to the field, the pointer to the value.
    Ref& operator=(const Ref& o) {
        m_ptr = o.m_ptr;
        return *this;
    }

    T* operator->() const { return &Get(); }
    T& operator*() const { return Get(); }
    T& Get() const {
        if (m_ptr == nullptr) {
            throw NullReferenceError(std::string(m_name != nullptr ? m_name : "reference") + " is not set");
        }
        return *m_ptr;
    }
    T* get() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    const char* name() const noexcept { return m_name; }

private:
    T* m_ptr = nullptr;
    const char* m_name = nullptr;
};

} // namespace sonotouch
