/*
 * Tests StandardCodec's binary format. Each value is a type byte followed by a little-endian
 * payload, and doubles and 4- or 8-byte lists are padded to their width from the start of the
 * whole message. The tests cover exact bytes, integer width, size prefixes, method call and
 * envelope framing, and round trips of generated values. They also cover EncodableValue equality
 * and map keys, and the rejection of malformed or over-deep input in both directions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "engine/channels/standard_codec.h"

namespace quorvel::engine {
namespace {

using Bytes = ByteBuffer;

// Forces the int64 alternative even for small values. EncodableValue::integer instead picks int32
// whenever the value fits.
EncodableValue int64Value(std::int64_t value) {
    return EncodableValue(value);
}

// One expected encoding, checked both ways: the value must encode to exactly these bytes, and the
// bytes must decode back to an equal value.
struct EncodingCase {
    const char* name;
    EncodableValue value;
    Bytes bytes;
};

TEST(StandardCodecTest, EncodesHandComputedMessagesByteForByte) {
    // Worked padding: for 1.0 the type byte sits at offset 0, so seven zeros reach offset 8 before
    // 00 00 00 00 00 00 f0 3f. In the list case, 12 2 7 2 'a' 'b' fill offsets 0 to 5 and type 6
    // sits at offset 6, so one zero reaches offset 8. The empty float64 list still pads from
    // offset 2 to 8. Int64 values themselves are not padded.
    const EncodingCase cases[] = {
        {"null", EncodableValue(), {0}},
        {"true", EncodableValue(true), {1}},
        {"false", EncodableValue(false), {2}},
        {"int32", EncodableValue(std::int32_t{1}), {3, 1, 0, 0, 0}},
        {"negative int32", EncodableValue(std::int32_t{-2}), {3, 0xfe, 0xff, 0xff, 0xff}},
        {"small int64 keeps its width", int64Value(1), {4, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"double aligned to 8",
         EncodableValue(1.0),
         {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {"string", EncodableValue("hi"), {7, 2, 'h', 'i'}},
        {"empty string", EncodableValue(""), {7, 0}},
        {"uint8 list is not aligned",
         EncodableValue(std::vector<std::uint8_t>{1, 2, 3}),
         {8, 3, 1, 2, 3}},
        {"int32 list aligned to 4",
         EncodableValue(std::vector<std::int32_t>{1, 2}),
         {9, 2, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"int64 list aligned to 8",
         EncodableValue(std::vector<std::int64_t>{-1}),
         {10, 1, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"float64 list aligned to 8",
         EncodableValue(std::vector<double>{0.5}),
         {11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0, 0x3f}},
        {"empty float64 list still aligns",
         EncodableValue(std::vector<double>{}),
         {11, 0, 0, 0, 0, 0, 0, 0}},
        {"list",
         EncodableValue(EncodableList{std::int32_t{1}, "a"}),
         {12, 2, 3, 1, 0, 0, 0, 7, 1, 'a'}},
        {"map", EncodableValue(EncodableMap{{"a", true}}), {13, 1, 7, 1, 'a', 1}},
        // The double's padding counts from the start of the message, not of the list.
        {"double inside a list aligns to the message",
         EncodableValue(EncodableList{"ab", 1.5}),
         {12, 2, 7, 2, 'a', 'b', 6, 0, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f}},
    };
    // Decoding must also restore the exact width, because int32 and int64 values compare unequal.
    for (const auto& testCase : cases) {
        EXPECT_EQ(StandardCodec::encode(testCase.value), testCase.bytes) << testCase.name;
        EXPECT_EQ(StandardCodec::decode(testCase.bytes), testCase.value) << testCase.name;
    }
}

// integer() stores int32 exactly within [INT32_MIN, INT32_MAX], giving type byte 3, and otherwise
// int64 with type byte 4. One past either edge switches to 4.
TEST(StandardCodecTest, IntegerChoosesThirtyTwoBitsOnlyWhenTheValueFits) {
    constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int64_t value;
        std::uint8_t typeByte;
    } cases[] = {
        {0, 3},
        {-1, 3},
        {int32Max, 3},
        {int32Min, 3},
        {int32Max + 1, 4},
        {int32Min - 1, 4},
        {1LL << 40, 4},
        {std::numeric_limits<std::int64_t>::min(), 4},
    };
    for (const auto& testCase : cases) {
        const Bytes bytes = StandardCodec::encode(EncodableValue::integer(testCase.value));
        EXPECT_EQ(bytes.front(), testCase.typeByte) << testCase.value;
        const EncodableValue decoded = StandardCodec::decode(bytes);
        // longValue() reads either width, so the round trip is checked on the numeric value.
        EXPECT_EQ(decoded.longValue(), testCase.value);
    }
    // 1 << 32 is 0x100000000, which is bytes 00 00 00 00 01 00 00 00 in little-endian order. They
    // follow the type byte directly, with no padding.
    EXPECT_EQ(StandardCodec::encode(EncodableValue::integer(1LL << 32)),
              (Bytes{4, 0, 0, 0, 0, 1, 0, 0, 0}));
}

// Decoding keeps the width from the type byte, so 7 as int32 and 7 as int64 differ as values yet
// read the same through longValue(). A string has no integer to read, so std::get's
// bad_variant_access reaches the caller.
TEST(StandardCodecTest, DecodedIntegersKeepTheirWidthAndBothReadAsLong) {
    const EncodableValue narrow = StandardCodec::decode({3, 7, 0, 0, 0});
    const EncodableValue wide = StandardCodec::decode({4, 7, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(narrow));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(wide));
    EXPECT_NE(narrow, wide);
    EXPECT_EQ(narrow.longValue(), 7);
    EXPECT_EQ(wide.longValue(), 7);
    EXPECT_THROW(EncodableValue("7").longValue(), std::bad_variant_access);
}

// A size below 254 is one byte. 254 marks a 2-byte little-endian size up to 65535, and 255 marks a
// 4-byte size. For example, 254 itself encodes as 254 FE 00, and 65536 as 255 00 00 01 00.
TEST(StandardCodecTest, SizesUseOneThreeOrFiveBytes) {
    const struct {
        std::size_t length;
        Bytes header;
    } cases[] = {
        {253, {7, 253}},
        {254, {7, 254, 254, 0}},
        {65535, {7, 254, 0xff, 0xff}},
        {65536, {7, 255, 0, 0, 1, 0}},
    };
    for (const auto& testCase : cases) {
        const std::string text(testCase.length, 'x');
        const Bytes bytes = StandardCodec::encode(EncodableValue(text));
        ASSERT_EQ(bytes.size(), testCase.header.size() + testCase.length);
        EXPECT_TRUE(std::equal(testCase.header.begin(), testCase.header.end(), bytes.begin()))
            << testCase.length;
        EXPECT_EQ(StandardCodec::decode(bytes), EncodableValue(text));
    }
}

TEST(StandardCodecTest, EncodesMethodCallsAndEnvelopes) {
    // A call is the name as a string value followed by one arguments value, here null (0). In the
    // success envelope after it, byte 0 is the envelope and type 6 is at offset 1, so six zeros
    // reach offset 8.
    EXPECT_EQ(StandardCodec::encodeMethodCall({"m", {}}), (Bytes{7, 1, 'm', 0}));
    // The float's padding counts the envelope byte.
    EXPECT_EQ(StandardCodec::encodeSuccessEnvelope(1.0),
              (Bytes{0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
    // An error envelope is byte 1, then the code string, the message string and the details value.
    // Here the details are an int64 5, written without padding.
    EXPECT_EQ(StandardCodec::encodeErrorEnvelope({"E", "msg", int64Value(5)}),
              (Bytes{1, 7, 1, 'E', 7, 3, 'm', 's', 'g', 4, 5, 0, 0, 0, 0, 0, 0, 0}));

    // Arguments mixing both integer widths check that each width survives the call framing.
    const MethodCall call{"setBounds", EncodableMap{{"hwnd", int64Value(0x1234)},
                                                    {"width", EncodableValue::integer(300)}}};
    const MethodCall decoded =
        StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call));
    EXPECT_EQ(decoded.method, call.method);
    EXPECT_EQ(decoded.arguments, call.arguments);

    const MethodError error{"INVALID_HWND", "Invalid window handle", int64Value(-7)};
    // decodeEnvelope yields an EnvelopeContent holding either the success value or a MethodError.
    EXPECT_EQ(StandardCodec::decodeEnvelope(StandardCodec::encodeErrorEnvelope(error)),
              EnvelopeContent(error));
    EXPECT_EQ(StandardCodec::decodeEnvelope(StandardCodec::encodeSuccessEnvelope("ok")),
              EnvelopeContent(EncodableValue("ok")));
    // Other encoders send a null message for an empty one.
    EXPECT_EQ(StandardCodec::decodeEnvelope({1, 7, 1, 'E', 0, 0}),
              EnvelopeContent(MethodError{"E", "", {}}));
}

// Values of every type, nested a few levels, with integers of both widths at and
// around the 32-bit limits.
class ValueGenerator {
  public:
    // A fixed seed makes the sequence repeatable, so a failing index in the test below reproduces.
    explicit ValueGenerator(std::uint64_t seed) : _random(seed) {}

    // Up to depth 2 all twelve kinds can appear. At depth 3 only the first ten are drawn, so lists
    // (10) and maps (default) stop there and nesting stays shallow.
    EncodableValue next(int depth = 0) {
        const int kinds = depth < 3 ? 12 : 10;
        switch (_pick(kinds)) {
            case 0:
                return {};
            case 1:
                return _pick(2) == 0;
            case 2:
                // Narrowing an edge such as INT32_MAX + 1 or the int64 extremes wraps it into
                // int32 range.
                return static_cast<std::int32_t>(_integer());
            case 3:
                return _integer();
            case 4:
                return _double();
            case 5:
                return _text();
            case 6:
                return _numbers<std::uint8_t>();
            case 7:
                return _numbers<std::int32_t>();
            case 8:
                return _numbers<std::int64_t>();
            case 9: {
                std::vector<double> values(_pick(6));
                for (auto& value : values) {
                    value = _double();
                }
                return values;
            }
            case 10: {
                EncodableList list(_pick(5));
                for (auto& element : list) {
                    element = next(depth + 1);
                }
                return list;
            }
            default: {
                // Keys are whole generated values, including lists and maps. insert_or_assign
                // keeps one entry per equal key, so a map can end up with fewer than the drawn
                // count.
                EncodableMap map;
                for (std::size_t i = _pick(5); i > 0; --i) {
                    EncodableValue key = next(depth + 1);
                    map.insert_or_assign(std::move(key), next(depth + 1));
                }
                return map;
            }
        }
    }

  private:
    // Uniform over 0 to count - 1, drawn from the generator's single engine.
    std::size_t _pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(_random);
    }

    // One draw in three takes an edge value around the int32 and int64 limits. The rest
    // reinterpret 64 random bits as signed.
    std::int64_t _integer() {
        static constexpr std::int64_t edges[] = {
            0,
            -1,
            std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::min(),
            std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1,
            std::numeric_limits<std::int64_t>::max(),
            std::numeric_limits<std::int64_t>::min(),
        };
        if (_pick(3) == 0) {
            return edges[_pick(std::size(edges))];
        }
        return static_cast<std::int64_t>(_random());
    }

    // One draw in four takes a signed zero, infinity, NaN or the smallest subnormal. The rest are
    // uniform in [-1e9, 1e9].
    double _double() {
        static const double edges[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::denorm_min()};
        if (_pick(4) == 0) {
            return edges[_pick(std::size(edges))];
        }
        return std::uniform_real_distribution<double>(-1e9, 1e9)(_random);
    }

    std::string _text() {
        // Lengths around the one-byte and two-byte size limits now and then.
        const std::size_t length = _pick(8) == 0 ? 250 + _pick(10) : _pick(12);
        // Characters take any of the 256 byte values, including zero and bytes that are not valid
        // UTF-8.
        std::string text(length, ' ');
        for (auto& character : text) {
            character = static_cast<char>(_pick(256));
        }
        return text;
    }

    template <typename T>
    std::vector<T> _numbers() {
        std::vector<T> values(_pick(7));
        for (auto& value : values) {
            value = static_cast<T>(_random());
        }
        return values;
    }

    // Every pick draws from this one engine in call order, so the sequence of generated values
    // depends on that order as well as on the seed.
    std::mt19937_64 _random;
};

// Each value must decode equal to itself, and re-encoding the decoded value must give identical
// bytes.
TEST(StandardCodecTest, EveryGeneratedValueSurvivesARoundTripWithItsTypes) {
    ValueGenerator generator(20261214);
    for (int i = 0; i < 3000; ++i) {
        const EncodableValue value = generator.next();
        const Bytes bytes = StandardCodec::encode(value);
        const EncodableValue decoded = StandardCodec::decode(bytes);
        ASSERT_EQ(decoded, value) << "value " << i;
        ASSERT_EQ(StandardCodec::encode(decoded), bytes) << "value " << i;

        // The same value after a prefix of every length still aligns correctly.
        const MethodCall call{std::string(i % 9, 'm'), value};
        // The name takes a 2-byte header and i % 9 characters, so the arguments start at offsets 2
        // to 10. Those offsets cover every residue modulo 8, which is what the padding depends on.
        ASSERT_EQ(StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call)).arguments,
                  value);
    }
}

// Equality compares the alternative and the exact double bits. So NaN equals NaN, 0.0 differs from
// -0.0, and 1 as int32 differs from 1 as int64 or 1.0.
TEST(StandardCodecTest, EqualityIsExactForDoublesAndTypes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(EncodableValue(nan), EncodableValue(nan));
    EXPECT_NE(EncodableValue(0.0), EncodableValue(-0.0));
    EXPECT_NE(EncodableValue(std::int32_t{1}), int64Value(1));
    EXPECT_NE(EncodableValue(1.0), EncodableValue(std::int32_t{1}));

    // These four keys stay distinct, and NaN can be found again as a key, so ordering follows the
    // same exact comparison.
    EncodableMap map{{nan, 1}, {-0.0, 2}, {0.0, 3}, {"k", 4}};
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at(nan), EncodableValue(1));
    // find returns a pointer to the value under a key, or null when the key is absent or the value
    // is not a map.
    EXPECT_EQ(*EncodableValue(map).find("k"), EncodableValue(4));
    EXPECT_EQ(EncodableValue(map).find("absent"), nullptr);
    EXPECT_EQ(EncodableValue("not a map").find("k"), nullptr);
}

TEST(StandardCodecTest, DeeplyNestedMapKeysCompareInLinearTime) {
    // Each level is a map keyed by the level below: a comparison that visited a key
    // twice per level would take 2^60 steps here.
    EncodableValue value;
    // Starting from null, each level wraps the previous value as the only key of a new map.
    for (int level = 0; level < 60; ++level) {
        value = EncodableMap{{value, level}};
    }
    const EncodableValue decoded = StandardCodec::decode(StandardCodec::encode(value));
    EXPECT_EQ(decoded, value);
    // Looking up the original through a key that is its decoded copy checks that ordering agrees
    // between equal values as well.
    EncodableMap keyedByIt{{decoded, 1}};
    EXPECT_EQ(keyedByIt.count(value), 1u);
}

// Builds depth lists of one element each around a null, taking 2 * depth + 1 bytes. With depth
// equal to maxDepth, the null lands one level past the limit.
Bytes nestedLists(int depth) {
    Bytes bytes;
    for (int i = 0; i < depth; ++i) {
        bytes.push_back(12);
        bytes.push_back(1);
    }
    bytes.push_back(0);
    return bytes;
}

TEST(StandardCodecTest, RejectsMalformedMessages) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty message", {}},
        {"truncated int32", {3, 1, 0, 0}},
        {"truncated int64", {4, 1, 0, 0, 0, 0, 0, 0}},
        {"double padding past the end", {6, 0, 0}},
        {"unused type byte 5", {5}},
        {"type byte past the table", {14}},
        {"type byte 255", {255}},
        {"string longer than the message", {7, 5, 'a'}},
        {"truncated two-byte size", {7, 254, 0x10}},
        {"truncated four-byte size", {7, 255, 1, 0}},
        {"list count of four billion", {12, 255, 0xff, 0xff, 0xff, 0xff}},
        {"list count past the bytes left", {12, 3, 0, 0}},
        {"map count past the bytes left", {13, 200, 0, 0}},
        {"map without its last value", {13, 1, 0}},
        {"int32 list body past the end", {9, 2, 0, 0, 1, 0, 0, 0}},
        {"int64 list of a billion elements", {10, 255, 0, 0, 0, 0x40, 0, 0}},
        {"float64 list body past the end", {11, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"trailing byte", {0, 0}},
        {"nested deeper than the limit", nestedLists(StandardCodec::maxDepth)},
        {"nested a hundred thousand deep", nestedLists(100000)},
    };
    // Every case must throw CodecError. Counts larger than the bytes left, truncated payloads or
    // padding, type bytes 5 and above 13, bytes left over after the value, and nesting past
    // maxDepth are all rejected.
    for (const auto& testCase : cases) {
        EXPECT_THROW(StandardCodec::decode(testCase.bytes), CodecError) << testCase.name;
    }
    // One level less than the limit leaves the innermost null at the limit.
    EXPECT_NO_THROW(StandardCodec::decode(nestedLists(StandardCodec::maxDepth - 1)));
}

// A call must be a string name followed by exactly one value. An envelope is byte 0 followed by a
// value, or byte 1 followed by a string code, a string or null message, and a details value. Each
// must end exactly at the last byte.
TEST(StandardCodecTest, RejectsMalformedCallsAndEnvelopes) {
    const Bytes calls[] = {
        {},
        {3, 0, 0, 0, 0, 0},  // name not a string
        {7, 1, 'm'},         // no arguments
        {7, 1, 'm', 0, 0},   // trailing byte
        {7, 9, 'm', 0},      // name past the end
    };
    for (const auto& bytes : calls) {
        EXPECT_THROW(StandardCodec::decodeMethodCall(bytes), CodecError);
    }
    const Bytes envelopes[] = {
        {2, 0},                            // unknown envelope byte
        {0},                               // success without a value
        {0, 0, 0},                         // trailing byte
        {1, 3, 1, 0, 0, 0, 7, 0, 0},       // code not a string
        {1, 7, 1, 'E', 3, 1, 0, 0, 0, 0},  // message neither string nor null
        {1, 7, 1, 'E', 7, 0},              // no details
    };
    for (const auto& bytes : envelopes) {
        EXPECT_THROW(StandardCodec::decodeEnvelope(bytes), CodecError);
    }
}

// Wrapping null in maxDepth lists puts the null past the limit, the same depth decode rejects, so
// encoding refuses it too.
TEST(StandardCodecTest, RefusesToEncodeValuesNestedPastTheLimit) {
    EncodableValue value;
    for (std::size_t i = 0; i < StandardCodec::maxDepth; ++i) {
        value = EncodableList{value};
    }
    EXPECT_THROW(StandardCodec::encode(value), CodecError);
}

}  // namespace
}  // namespace quorvel::engine
