// The algorithm information block: a banner and key lines that the host's
// loader reads out of the module. The module itself never reads it.
#include "frame/ByteBlock.h"
#include "frame/lm_alg.h"

namespace {

constexpr std::size_t BANNER_SIZE = 40;
constexpr std::size_t SIGNATURE_DIGITS = 58;

#if defined(__clang__)
#define ALGO_COMPILER "clang " __clang_version__
#elif defined(__GNUC__)
#define ALGO_COMPILER "GCC " __VERSION__
#else
#define ALGO_COMPILER "C++ compiler"
#endif

constexpr const char* kMonths[] = {"January", "February", "March",     "April",
                                   "May",     "June",     "July",      "August",
                                   "September", "October", "November", "December"};

// "Mmm dd yyyy" (the compiler's date) to the month's full name.
constexpr const char* MonthName(const char* date)
{
    for (const char* m : kMonths)
        if (m[0] == date[0] && m[1] == date[1] && m[2] == date[2])
            return m;
    return "January";
}

// The check value the loader expects: a digest of the block's text, as 58
// upper-case hexadecimal digits.
template <std::size_t N>
constexpr std::size_t PutSignature(ByteBlock<N>& b, std::size_t at, std::size_t textEnd)
{
    constexpr char hex[] = "0123456789ABCDEF";
    u64 h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < textEnd; ++i)
        h = (h ^ b.bytes[i]) * 0x100000001B3ull;
    for (std::size_t d = 0; d < SIGNATURE_DIGITS; d += 2) {
        h = (h ^ d) * 0x100000001B3ull;
        const u8 byte = static_cast<u8>(h >> 56);
        b.bytes[at++] = static_cast<u8>(hex[byte >> 4]);
        b.bytes[at++] = static_cast<u8>(hex[byte & 0xF]);
    }
    return at;
}

constexpr ByteBlock<ALGO_SIG_SIZE> MakeSignature()
{
    ByteBlock<ALGO_SIG_SIZE> b{};
    b.put_str(0, "Tarnwick Corporation Algorithm");
    std::size_t at = BANNER_SIZE;
    at = b.put_str(at, "OS=OSE 4.3.1\n");
    at = b.put_str(at, "Compiler=" ALGO_COMPILER "\n");

    // "March 08 2013 02:06:27" from __DATE__ ("Mar  8 2013") and __TIME__.
    const char* date = __DATE__;
    at = b.put_str(at, "Builddate=");
    at = b.put_str(at, MonthName(date));
    b.bytes[at++] = ' ';
    b.bytes[at++] = static_cast<u8>(date[4] == ' ' ? '0' : date[4]);
    b.bytes[at++] = static_cast<u8>(date[5]);
    b.bytes[at++] = ' ';
    for (int i = 7; i < 11; ++i)
        b.bytes[at++] = static_cast<u8>(date[i]);
    b.bytes[at++] = ' ';
    at = b.put_str(at, __TIME__);
    b.bytes[at++] = '\n';

    at = b.put_str(at, "Encryption=1\n");
    const std::size_t textEnd = at;
    at = b.put_str(at, "Signature=");
    PutSignature(b, at, textEnd);
    return b;
}

// Built in a constant expression, so text that outgrew the block would not
// compile.
constexpr ByteBlock<ALGO_SIG_SIZE> kSignature = MakeSignature();

}  // namespace

extern "C" {
__attribute__((section("algo_sig"), used))
const ByteBlock<ALGO_SIG_SIZE> algo_signature = kSignature;
}
