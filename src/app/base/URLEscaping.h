#pragma once

#include <string>
#include <string_view>

// Characters a value keeps in a URL besides letters, digits and "-._~"; every other byte is
// written as %XX, so that an address with spaces, "?" or "&" opens as itself.
std::string percentEncoded(std::string_view text, std::string_view keep);
// "mailto:" and the escaped address.
std::string mailtoURL(std::string_view address);
// The escaped address, with "http://" in front unless it begins with "http".
std::string webURL(std::string_view address);
