#pragma once

#include <cstddef>
#include <functional>
#include <string>

// An address of a contact's source as a value: the kind of field it is kept in (a field-name
// constant) and its text. Saving a source uses it to find rows that say the same twice.
class SimpleAddress {
public:
    SimpleAddress(std::string name, std::string value)
        : _name(std::move(name)), _value(std::move(value)) {}

    const std::string& name() const { return _name; }
    const std::string& value() const { return _value; }

    bool operator==(const SimpleAddress& other) const {
        return this == &other || (_name == other._name && _value == other._value);
    }
    std::size_t hash() const {
        return std::hash<std::string>()(_name) ^ std::hash<std::string>()(_value);
    }

private:
    std::string _name;
    std::string _value;
};

template <> struct std::hash<SimpleAddress> {
    std::size_t operator()(const SimpleAddress& address) const { return address.hash(); }
};
