/*
 * Turns list-valued leaves into typed vectors and back. listOf reads the block's current value,
 * pending first, and converts each element with the matching Value accessor. Writers build a Value
 * array and pass it to setValue, so commit behaves exactly as it does for a single value.
 */
#include "engine/SettingLists.h"

namespace {
template <typename T, typename Read>
std::vector<T> listOf(const platform::Value& value, Read read) {
    std::vector<T> list;
    // array() gives null for anything that is not a list, and the result then stays empty.
    if (const auto* array = value.array()) {
        // The reserve matches the source size because every element produces exactly one entry,
        // even one of the wrong type.
        list.reserve(array->size());
        for (const auto& element : *array)
            list.push_back(read(element));
    }
    return list;
}
} // namespace

std::vector<std::string> stringListSetting(const SettingBlock& block) {
    return listOf<std::string>(block.value(), [](const platform::Value& v) { return v.stringValue(); });
}

std::vector<std::int64_t> longListSetting(const SettingBlock& block) {
    return listOf<std::int64_t>(block.value(), [](const platform::Value& v) { return v.integerValue(); });
}

std::vector<double> floatListSetting(const SettingBlock& block) {
    return listOf<double>(block.value(), [](const platform::Value& v) { return v.doubleValue(); });
}

std::vector<bool> boolListSetting(const SettingBlock& block) {
    return listOf<bool>(block.value(), [](const platform::Value& v) { return v.boolValue(); });
}

bool setStringListSetting(SettingBlock& block, const std::vector<std::string>& values, bool commit) {
    platform::Value::Array array;
    for (const auto& v : values)
        array.emplace_back(std::string_view(v));
    // Without commit, the list only becomes pending, and readers see it until a rollback.
    return block.setValue(platform::Value(std::move(array)), commit);
}

bool setBoolListSetting(SettingBlock& block, const std::vector<bool>& values, bool commit) {
    platform::Value::Array array;
    for (bool v : values)
        array.emplace_back(v);
    return block.setValue(platform::Value(std::move(array)), commit);
}
