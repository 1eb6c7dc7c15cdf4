/*
 * Holds a value or an `Error` in one variant, with implicit constructors so that a function can
 * return either directly.
 */
#pragma once

#include "platform/core/Error.h"

#include <utility>
#include <variant>

namespace tilebeat {

// Either a value or the error that prevented it.
template<typename Value> class [[nodiscard]] ErrorOr {
public:
    ErrorOr(Value value)
        : m_content(std::move(value))
    {
    }
    ErrorOr(Error error)
        : m_content(std::move(error))
    {
    }

    bool isError() const { return std::holds_alternative<Error>(m_content); }
    // Check `isError` first: asking for the alternative that is not held throws
    // `std::bad_variant_access`.
    const Error& error() const { return std::get<Error>(m_content); }
    Value& value() { return std::get<Value>(m_content); }
    const Value& value() const { return std::get<Value>(m_content); }

private:
    std::variant<Value, Error> m_content;
};

} // namespace tilebeat
