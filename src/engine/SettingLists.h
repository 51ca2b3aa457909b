#pragma once

#include "engine/SettingBlock.h"

#include <cstdint>
#include <string>
#include <vector>

// Leaves holding lists (the codec catalogue's parallel lists, the enabled codecs): read as
// empty when unset or not a list, an element of another type as 0 or "".
std::vector<std::string> stringListSetting(const SettingBlock& block);
std::vector<std::int64_t> longListSetting(const SettingBlock& block);
std::vector<double> floatListSetting(const SettingBlock& block);
std::vector<bool> boolListSetting(const SettingBlock& block);
bool setStringListSetting(SettingBlock& block, const std::vector<std::string>& values,
                          bool commit = false);
bool setBoolListSetting(SettingBlock& block, const std::vector<bool>& values, bool commit = false);
