#include "platform/foundation/BinaryPropertyListReader.h"

#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace platform {

namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::uint64_t kTrailerSize = 32;
// Deeper than any list a person or a program of ours writes, and far from the stack's end.
constexpr int kMaxDepth = 512;
// Shared objects are copied wherever they are referenced: a few bytes of references must not
// turn into gigabytes of copies. Before any value is made, the memory the values would take is
// counted in bytes, each distinct object once (`memoryOf`): a Value for each where it is kept
// (the top, an array's storage, a dictionary's node), and the storage of its text, data, array
// or dictionary. A list is refused when that passes its size times kMemoryPerByte (at least
// kLeastMemory), or kMostMemory whatever its size. A list takes at most about 70 bytes a byte
// when nothing but keys and single values are shared (an array of one flag, dictionaries whose
// keys and values are all shared); the count takes time in proportion to the list's size.
constexpr std::uint64_t kMemoryPerByte = 128;
constexpr std::uint64_t kLeastMemory = std::uint64_t{8} << 20;
constexpr std::uint64_t kMostMemory = std::uint64_t{64} << 20;
// The allocator's header and rounding of each block.
constexpr std::uint64_t kBlockOverhead = 16;
// A dictionary's node besides its key and value: the tree's links and colour.
constexpr std::uint64_t kNodeLinks = 32;
// Texts this short are kept inside their Value.
constexpr std::uint64_t kShortText = 15;
// An object whose memory has not been counted yet.
constexpr std::uint64_t kNotCounted = ~std::uint64_t{0};

constexpr std::uint64_t block(std::uint64_t bytes) {
    return bytes == 0 ? 0 : bytes + kBlockOverhead;
}

// What a text of `bytes` takes besides its Value.
constexpr std::uint64_t textMemory(std::uint64_t bytes) {
    return bytes <= kShortText ? 0 : block(bytes + 1);
}

enum Marker : std::uint8_t {
    kSimple = 0x0,
    kInteger = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kData = 0x4,
    kAsciiString = 0x5,
    kUtf16String = 0x6,
    kUid = 0x8,
    kArray = 0xA,
    kSet = 0xC,
    kDictionary = 0xD,
};

} // namespace

BinaryPropertyListReader::BinaryPropertyListReader(std::span<const std::uint8_t> bytes)
    : bytes_(bytes) {}

bool BinaryPropertyListReader::looksBinary(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view prefix = "bplist";
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool BinaryPropertyListReader::fail(std::string why) {
    if (error_.empty())
        error_ = std::move(why);
    return false;
}

std::uint64_t BinaryPropertyListReader::bigEndian(std::uint64_t offset, unsigned size) const {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | bytes_[offset + i];
    return value;
}

// Objects lie between the header and the offset table.
bool BinaryPropertyListReader::fits(std::uint64_t offset, std::uint64_t length) const {
    return offset >= kMagic.size() && offset <= offsetTable_ && length <= offsetTable_ - offset;
}

std::nullopt_t BinaryPropertyListReader::truncated(std::uint64_t index) {
    fail(fmt::format("object {} runs past the objects", index));
    return std::nullopt;
}

std::optional<Value> BinaryPropertyListReader::read() {
    error_.clear();
    const std::uint64_t size = bytes_.size();
    if (size < kMagic.size() + kTrailerSize ||
        std::memcmp(bytes_.data(), kMagic.data(), kMagic.size()) != 0) {
        fail("not a binary property list of a known version");
        return std::nullopt;
    }
    const std::uint64_t trailer = size - kTrailerSize;
    offsetSize_ = bytes_[trailer + 6];
    referenceSize_ = bytes_[trailer + 7];
    objectCount_ = bigEndian(trailer + 8, 8);
    const std::uint64_t top = bigEndian(trailer + 16, 8);
    offsetTable_ = bigEndian(trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8) {
        fail("the trailer gives an offset or reference size outside 1 to 8 bytes");
        return std::nullopt;
    }
    if (offsetTable_ < kMagic.size() || offsetTable_ > trailer || objectCount_ == 0 ||
        objectCount_ > (trailer - offsetTable_) / offsetSize_) {
        fail("the offset table does not lie within the list");
        return std::nullopt;
    }
    if (top >= objectCount_) {
        fail("the top object is not in the offset table");
        return std::nullopt;
    }
    memoryAllowed_ = size > kMostMemory / kMemoryPerByte
                         ? kMostMemory
                         : std::clamp(size * kMemoryPerByte, kLeastMemory, kMostMemory);
    opened_.assign(objectCount_, false);
    memory_.assign(objectCount_, kNotCounted);
    std::optional<Value> value;
    if (const auto memory = memoryOf(top, 0)) {
        if (sizeof(Value) + *memory > memoryAllowed_)
            fail(fmt::format("shared objects expand past the {} MB of memory a list of {} "
                             "bytes may take",
                             memoryAllowed_ >> 20, size));
        else
            value = object(top, 0);
    }
    opened_.clear();
    memory_.clear();
    if (!value)
        fail("the list is malformed");
    return value;
}

std::optional<std::uint64_t> BinaryPropertyListReader::offsetOf(std::uint64_t index, int depth) {
    if (index >= objectCount_) {
        fail(fmt::format("a reference to object {} lies beyond the {} objects", index,
                         objectCount_));
        return std::nullopt;
    }
    if (depth > kMaxDepth) {
        fail("containers are nested too deeply");
        return std::nullopt;
    }
    if (opened_[index]) {
        fail(fmt::format("object {} contains itself", index));
        return std::nullopt;
    }
    const std::uint64_t offset = bigEndian(offsetTable_ + index * offsetSize_, offsetSize_);
    if (!fits(offset, 1)) {
        fail(fmt::format("object {} lies outside the list", index));
        return std::nullopt;
    }
    return offset;
}

std::optional<std::uint64_t> BinaryPropertyListReader::memoryOf(std::uint64_t index, int depth) {
    const auto offset = offsetOf(index, depth);
    if (!offset)
        return std::nullopt;
    if (memory_[index] != kNotCounted)
        return memory_[index];
    opened_[index] = true;
    const auto memory = memoryAt(index, *offset, depth);
    opened_[index] = false;
    if (memory)
        memory_[index] = *memory;
    return memory;
}

// What the object's value takes besides its own Value, counted no further than just past the
// memory allowed. The checks are those the reading makes of lengths and references; what only
// the reading looks at (numbers, dates, keys) is checked there.
std::optional<std::uint64_t> BinaryPropertyListReader::memoryAt(std::uint64_t index,
                                                                std::uint64_t offset, int depth) {
    const std::uint8_t type = bytes_[offset] >> 4;
    const std::uint8_t info = bytes_[offset] & 0xF;
    std::uint64_t cursor = offset + 1;
    switch (type) {
    case kData:
    case kAsciiString: {
        const auto length = items(index, info, 1, cursor);
        if (!length)
            return std::nullopt;
        if (type == kData)
            return block(*length);
        // Bytes above ASCII take two in UTF-8.
        const auto* begin = bytes_.data() + cursor;
        return textMemory(
            *length + static_cast<std::uint64_t>(std::count_if(
                          begin, begin + *length, [](std::uint8_t byte) { return byte >= 0x80; })));
    }
    case kUtf16String: {
        const auto units = items(index, info, 2, cursor);
        if (!units)
            return std::nullopt;
        // At most three bytes of UTF-8 a unit (a pair of units is one character of four).
        return textMemory(*units * 3);
    }
    case kArray:
    case kSet:
    case kDictionary: {
        const std::uint64_t references = type == kDictionary ? 2 : 1;
        const auto length = items(index, info, references * referenceSize_, cursor);
        if (!length)
            return std::nullopt;
        std::uint64_t memory =
            type == kDictionary ? *length * block(kNodeLinks + sizeof(std::string) + sizeof(Value))
                                : block(*length * sizeof(Value));
        for (std::uint64_t i = 0; i < *length * references && memory <= memoryAllowed_; ++i) {
            const auto element = memoryOf(reference(cursor), depth + 1);
            if (!element)
                return std::nullopt;
            memory = std::min(memory + *element, memoryAllowed_ + 1);
        }
        return std::min(memory, memoryAllowed_ + 1);
    }
    default:
        return 0;
    }
}

std::optional<Value> BinaryPropertyListReader::object(std::uint64_t index, int depth) {
    const auto offset = offsetOf(index, depth);
    if (!offset)
        return std::nullopt;
    opened_[index] = true;
    std::optional<Value> value = objectAt(index, *offset, depth);
    opened_[index] = false;
    return value;
}

// A length in the marker's low four bits, or (15) in an integer object following the marker.
std::optional<std::uint64_t> BinaryPropertyListReader::count(std::uint8_t info,
                                                             std::uint64_t& cursor) {
    if (info != 0xF)
        return info;
    if (!fits(cursor, 1) || (bytes_[cursor] >> 4) != kInteger || (bytes_[cursor] & 0xF) > 3) {
        fail("a length is not an integer");
        return std::nullopt;
    }
    const unsigned size = 1u << (bytes_[cursor] & 0xF);
    if (!fits(cursor + 1, size)) {
        fail("a length runs past the objects");
        return std::nullopt;
    }
    const std::uint64_t length = bigEndian(cursor + 1, size);
    cursor += 1 + size;
    return length;
}

// The count of a text, data or container, once its items of `itemSize` bytes each, which
// follow the count, are known to lie among the objects.
std::optional<std::uint64_t> BinaryPropertyListReader::items(std::uint64_t index,
                                                             std::uint8_t info,
                                                             std::uint64_t itemSize,
                                                             std::uint64_t& cursor) {
    const auto length = count(info, cursor);
    if (!length)
        return std::nullopt;
    if (*length > offsetTable_ / itemSize || !fits(cursor, *length * itemSize))
        return truncated(index);
    return length;
}

std::uint64_t BinaryPropertyListReader::reference(std::uint64_t& cursor) {
    const std::uint64_t index = bigEndian(cursor, referenceSize_);
    cursor += referenceSize_;
    return index;
}

std::optional<Value> BinaryPropertyListReader::objectAt(std::uint64_t index, std::uint64_t offset,
                                                        int depth) {
    const std::uint8_t marker = bytes_[offset];
    const std::uint8_t type = marker >> 4;
    const std::uint8_t info = marker & 0xF;
    std::uint64_t cursor = offset + 1;
    switch (type) {
    case kSimple:
        if (info == 0x8 || info == 0x9)
            return Value(info == 0x9);
        break;
    case kInteger: {
        if (info > 4)
            break;
        const unsigned size = 1u << info;
        if (!fits(cursor, size))
            return truncated(index);
        // Sixteen-byte integers carry the value in their low eight bytes.
        const std::uint64_t bits = bigEndian(cursor + (size == 16 ? 8 : 0), size == 16 ? 8 : size);
        // Eight bytes and more are signed; shorter integers are unsigned.
        return Value(static_cast<long long>(static_cast<std::int64_t>(bits)));
    }
    case kReal:
    case kDate: {
        if (info != 2 && info != 3)
            break;
        if (type == kDate && info != 3)
            break;
        const unsigned size = 1u << info;
        if (!fits(cursor, size))
            return truncated(index);
        const std::uint64_t bits = bigEndian(cursor, size);
        const double real = size == 4
                                ? double{std::bit_cast<float>(static_cast<std::uint32_t>(bits))}
                                : std::bit_cast<double>(bits);
        if (type == kReal)
            return Value(real);
        if (!std::isfinite(real)) {
            fail(fmt::format("object {} is a date that is not a finite number", index));
            return std::nullopt;
        }
        // Dates are kept exactly, as calendar text too: one that no calendar text holds (some
        // 73 billion years away) cannot be.
        if (std::fabs(real) > 0x1p61) {
            fail(fmt::format("object {} is a date beyond any calendar", index));
            return std::nullopt;
        }
        return Value(Date{real});
    }
    case kData:
    case kAsciiString: {
        const auto length = items(index, info, 1, cursor);
        if (!length)
            return std::nullopt;
        const auto* begin = bytes_.data() + cursor;
        if (type == kData)
            return Value(Value::Data(begin, begin + *length));
        // A one-byte string is ASCII; bytes above it are read as Latin-1, so no text that
        // is not UTF-8 gets into the program.
        std::string text;
        text.reserve(*length);
        for (const auto* byte = begin; byte != begin + *length; ++byte) {
            if (*byte < 0x80) {
                text += static_cast<char>(*byte);
            } else {
                text += static_cast<char>(0xC0 | (*byte >> 6));
                text += static_cast<char>(0x80 | (*byte & 0x3F));
            }
        }
        return Value(std::move(text));
    }
    case kUtf16String: {
        const auto units = items(index, info, 2, cursor);
        if (!units)
            return std::nullopt;
        std::string text;
        text.reserve(*units);
        for (std::uint64_t i = 0; i < *units; ++i) {
            std::uint32_t c = static_cast<std::uint32_t>(bigEndian(cursor + i * 2, 2));
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < *units) {
                const auto low = static_cast<std::uint32_t>(bigEndian(cursor + i * 2 + 2, 2));
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            // A surrogate without its partner is no character; keep the rest of the text.
            if (c >= 0xD800 && c < 0xE000)
                c = 0xFFFD;
            text_encoding::appendUtf8(text, c);
        }
        return Value(std::move(text));
    }
    case kUid: {
        const unsigned size = info + 1u;
        if (size > 8)
            break;
        if (!fits(cursor, size))
            return truncated(index);
        return Value(static_cast<long long>(bigEndian(cursor, size)));
    }
    case kArray:
    case kSet:
    case kDictionary: {
        const std::uint64_t references = type == kDictionary ? 2 : 1;
        const auto length = items(index, info, references * referenceSize_, cursor);
        if (!length)
            return std::nullopt;
        if (type != kDictionary) {
            Value::Array array;
            array.reserve(*length);
            for (std::uint64_t i = 0; i < *length; ++i) {
                auto element = object(reference(cursor), depth + 1);
                if (!element)
                    return std::nullopt;
                array.push_back(std::move(*element));
            }
            return Value(std::move(array));
        }
        Value::Dictionary dictionary;
        std::uint64_t valueCursor = cursor + *length * referenceSize_;
        for (std::uint64_t i = 0; i < *length; ++i) {
            auto key = object(reference(cursor), depth + 1);
            if (!key)
                return std::nullopt;
            if (!key->isString()) {
                fail(fmt::format("a key of dictionary {} is not a string", index));
                return std::nullopt;
            }
            if (key->string()->find('\0') != std::string::npos) {
                fail(fmt::format("a key of dictionary {} holds a NUL character", index));
                return std::nullopt;
            }
            auto element = object(reference(valueCursor), depth + 1);
            if (!element)
                return std::nullopt;
            dictionary.insert_or_assign(*key->string(), std::move(*element));
        }
        return Value(std::move(dictionary));
    }
    default:
        break;
    }
    fail(fmt::format("object {} is of an unknown kind (marker 0x{:02x})", index, marker));
    return std::nullopt;
}

} // namespace platform
