// vak_lut: the table-driven vak program. Reads N, P and K from "vak.in" with
// the formatted conversion "%ld %ld %ld" and writes the same three answers as
// vak by its own methods: the palindrome digits come from the table Bij, the
// lowered digit from the table ant.
#include "allowed_count.hpp"
#include "scanf_number.hpp"
#include "text_input.hpp"
#include "text_output.hpp"

#include <array>
#include <cstdint>

namespace {

using textio::TextOutput;

// The palindrome digits in increasing order: entry d is the digit with base-4 value d.
constexpr std::array<std::int16_t, 4> Bij{0, 1, 3, 8};
// Entry d is the largest of the digits 0, 1, 3, 6 below d (0 for 0).
constexpr std::array<std::int16_t, 10> ant{0, 0, 1, 1, 3, 3, 3, 6, 6, 6};

void first_answer(std::int32_t N, TextOutput& out)
{
    const std::int32_t nr = 5 * vak::allowed_below(N);
    out.put_decimal(nr);
    out.put('\n');
}

// Whole length groups are taken off P; what remains, counted from 0, is split
// into base-4 digits that form the first half, mirrored onto the second. P and
// the group sizes are 64-bit and B has room for 31 digits, the length of the
// palindrome for the largest P, 2147483647.
void second_answer(std::int64_t P, TextOutput& out)
{
    if (P < 0) {
        // No palindrome has a negative ordinal; the line is P itself, as vak writes it.
        out.put_decimal(static_cast<std::int32_t>(P));
        out.put('\n');
        return;
    }
    std::array<std::int64_t, 32> B{};  // slots 1 to cifre
    std::int32_t cifre = 1;
    std::int64_t nr = 3;
    while (nr < P) {
        P -= nr;
        ++cifre;
        if (cifre % 2 == 1) nr *= 4;
    }
    P -= 1;  // an ordinal of 0 becomes -1, whose leading base-4 value is 0: the line is 0
    nr /= 3;
    B[1] = B[cifre] = P / nr + 1;
    P %= nr;
    nr /= 4;
    for (std::int32_t i = 2; i <= (cifre + 1) / 2; ++i) {
        B[i] = B[cifre - i + 1] = P / nr;
        P %= nr;
        nr /= 4;
    }
    for (std::int32_t i = 1; i <= cifre; ++i) out.put_decimal(Bij[B[i]]);
    out.put('\n');
}

// The digits of K, units digit first; one of them, the pivot, is replaced
// through ant unless the digit below it is a 9, the digits below the pivot
// become 6, and the line is a 9 and then the digits from the units up, each 6
// shown as 9. Without a pivot (0, a power of ten, a negative K) the line is
// one 9 per digit.
void third_answer(std::int32_t K, TextOutput& out)
{
    std::array<std::int32_t, 20> A{};  // A[0] is the digit count m
    while (K != 0) {
        A[0] += 1;
        A[A[0]] = K % 10;
        K /= 10;
    }
    const std::int32_t m = A[0];

    std::int32_t i = m;
    while (i >= 1 && !((i == m && A[i] > 1) || (i < m && A[i] > 0))) --i;
    if (i == 0) {
        for (std::int32_t j = 1; j <= m; ++j) out.put("9");
        out.put('\n');
        return;
    }
    out.put("9");
    if (!(i >= 2 && A[i - 1] == 9)) A[i] = ant[A[i]];
    for (std::int32_t j = i - 1; j >= 1; --j) A[j] = 6;
    for (std::int32_t j = 1; j <= m; ++j) {
        if (A[j] == 6) out.put("9");
        else out.put_decimal(A[j]);
    }
    out.put('\n');
}

}  // namespace

int main()
{
    textio::InputFile in("vak.in");
    TextOutput out("vak.out", 512);
    const std::string text = in.read_text(textio::CarriageReturns::drop_every);
    textio::ScanfReader numbers(text);

    // A number that cannot be converted ends the reading: it and the numbers after it stay 0.
    std::int32_t N = 0;
    std::int32_t P = 0;
    std::int32_t K = 0;
    numbers.read(N);
    numbers.read(P);
    numbers.read(K);

    first_answer(N, out);
    second_answer(P, out);
    third_answer(K, out);
    return out.close_with_status("vak_lut");
}
