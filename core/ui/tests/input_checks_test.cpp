/*
 * Runs tables of input strings through the validators for e-mail addresses, taxpayer and
 * registration numbers, IP specifications and number ranges. A validator can answer in three ways:
 * true, false, or an exception whose message is meant for the user. The helper run() folds these
 * into one Outcome, and expectAll() compares it with the expected row, so a table also fixes which
 * faults are merely refused and which are raised. Rows with several faults pin down the order in
 * which a validator looks at its input.
 */
#include <gtest/gtest.h>

#include "ground/exceptions.h"
#include "ui/input_checks.h"

#include <functional>
#include <optional>
#include <vector>

namespace {

// The check's answer, or the message it raised.
struct Outcome
{
    std::optional<bool> result;
    QString error;
};

// An Exception becomes an empty result with its message, while a normal answer leaves the error
// empty. Exceptions of other types are not caught here and fail the test in the framework.
Outcome run(const std::function<bool(const QString &)> &check, const QString &arg)
{
    try {
        return {check(arg), {}};
    } catch (const Exception &e) {
        return {std::nullopt, e.Message()};
    }
}

struct Case
{
    QString arg;
    std::optional<bool> result; // nullopt: raises Error
    QString error = {};
};

// Both halves of the outcome are compared, so a check that raises the wrong message fails as
// surely as one that returns the wrong answer. EXPECT lets the remaining rows run after a failure,
// and the name and argument in the output identify the row.
void expectAll(const char *name, const std::function<bool(const QString &)> &check, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        const Outcome o = run(check, c.arg);
        EXPECT_EQ(o.result, c.result) << name << "(" << c.arg.toStdString() << ") " << o.error.toStdString();
        EXPECT_EQ(o.error, c.error) << name << "(" << c.arg.toStdString() << ")";
    }
}

} // namespace

TEST(InputChecks, EmailAddressesAndLists)
{
    expectAll("IsValidEmail", IsValidEmail,
              {{u"a@b.c"_qs, true},
               {u"ivan.petrov@mail.example.ru"_qs, true},
               {u"@b.c"_qs, false},     // nothing before the "@"
               {u"a@.bc"_qs, false},    // nothing between the "@" and the "."
               {u"a@b.c.d"_qs, true},
               {u"a.b@c"_qs, false},    // the dot before the "@" does not count
               {u"abc"_qs, false},
               {u""_qs, false}});
    expectAll("CheckEmailList", CheckEmailList,
              {{u""_qs, true},
               {u"  ,  "_qs, true}, // empty entries are skipped
               {u"a@b.c, d@e.f"_qs, true},
               {u"a@b.c, def"_qs, false},
               {u"Иван Петров <ivan@mail.ru>, x@y.z"_qs, true},
               {u"\"Петров, Иван\" <ivan@mail.ru>"_qs, true}, // the quoted comma does not split
               {u"Петров, Иван <ivan@mail.ru>"_qs, false},     // "Петров" alone is no address
               {u"Иван <ivan@mail.ru"_qs, false},              // no closing ">"
               {u"Иван <ivan@mail.ru> trailing"_qs, true},
               {u"\"a<b\" c@d.e"_qs, true}}); // a quoted "<" opens nothing
}

TEST(InputChecks, TaxpayerAndRegistrationNumbers)
{
    // Ten-digit numbers have one check digit and twelve-digit ones have two, so the long number is
    // spoiled once in each of them. An empty string is refused here, unlike in CheckOGRN below.
    expectAll("CheckINN", CheckINN,
              {{u"7707083893"_qs, true},
               {u"7707083894"_qs, false}, // wrong check digit
               {u"500100732259"_qs, true},
               {u"500100732258"_qs, false}, // twelfth digit wrong
               {u"500100732269"_qs, false}, // eleventh digit wrong
               {u"77070838930"_qs, false},  // eleven digits
               {u"770708389A"_qs, false},
               {u""_qs, false}});
    // The thirteenth digit is the remainder of the first twelve divided by 11, or its last digit
    // when that is 10: 102770013219 leaves 5, so a number ending in 5 passes and one ending in 4
    // does not.
    expectAll("CheckOGRN", CheckOGRN,
              {{u""_qs, true},
               {u"1027700132195"_qs, true},
               {u"1027700132194"_qs, false},
               {u"102770013219500"_qs, false}, // fifteen digits
               {u"10277001321 5"_qs, false}});
    // The strings have different lengths and purposes and are matched by their leading digits:
    // 7707 against 7707 agrees, 7708 against 7707 does not.
    EXPECT_TRUE(SameTaxOfficeCode(u"770701001"_qs, u"7707083893"_qs));
    EXPECT_FALSE(SameTaxOfficeCode(u"770801001"_qs, u"7707083893"_qs));
}

TEST(InputChecks, IPAddressRangesAndMasks)
{
    const QString maskRange = u"Ошибка при вводе маски: должна быть в диапазоне от 0 до 31"_qs;
    const QString maskDigits = u"Ошибка при вводе маски: должна состоять из цифр"_qs;
    const QString portRange = u"Ошибка при вводе порта: должен быть в диапазоне от 0 до 65535"_qs;
    const QString portDigits = u"Ошибка при вводе порта: должен состоять из цифр"_qs;
    expectAll("CheckIPAddressSpec", CheckIPAddressSpec,
              {{u"10.0.0.1 - 10.0.0.1"_qs, false}, // not below
               {u"10.0.0.1 - 200.0.0.1"_qs, true},
               {u"200.0.0.1-10.0.0.1"_qs, false},
               {u"9.255.255.255 - 10.0.0.0"_qs, true}, // compared most significant byte first
               {u"10.0.0.1 - 255.255.255.255"_qs, false},
               {u"10.0.0.1/33"_qs, std::nullopt, maskRange},
               {u"10.0.0.1/24"_qs, true},
               {u"10.0.0.1/"_qs, std::nullopt, maskDigits},
               {u"10.0.0.1/2x"_qs, std::nullopt, maskDigits},
               {u"10.0.0.1:70000"_qs, std::nullopt, portRange},
               {u"10.0.0.1:8080/24"_qs, true},
               {u"10.0.0.1:"_qs, std::nullopt, portDigits},
               {u"10.0.0.1:80/99"_qs, std::nullopt, maskRange}, // mask before port
               {u"10.0.0.1:x/99"_qs, std::nullopt, maskRange},
               {u" 10.0.0.1 "_qs, true},
               {u"10.0.0"_qs, false},
               {u"10.0.0.1.5"_qs, false},
               {u"10.0.0.256"_qs, false},
               {u"10.0.0.256/99"_qs, false}, // a bad address is no error
               {u"255.255.255.255"_qs, false}});
    expectAll("CheckIPMask", CheckIPMask,
              {{u""_qs, true}, {u"0"_qs, true}, {u"31"_qs, true}, {u"32"_qs, std::nullopt, maskRange},
               {u"99999999999999999999"_qs, std::nullopt, maskRange}, {u"*"_qs, std::nullopt, maskDigits}});
    // The minus sign is not a digit, so "-1" gets the message about digits and not the one about
    // the range.
    expectAll("CheckIPPort", CheckIPPort,
              {{u""_qs, true}, {u"65535"_qs, true}, {u"65536"_qs, std::nullopt, portRange},
               {u"-1"_qs, std::nullopt, portDigits}});
}

TEST(InputChecks, NumberRanges)
{
    const QString prefix = u"Ошибка при вводе диапазона номеров: "_qs;
    // The rows fix the order of the checks. " - 100" also has ends of unequal length but is
    // reported as empty, and "100 - 99" is also descending but is reported for its length. Equal
    // ends are refused, because the first must be strictly smaller. Leading zeros are kept and
    // count toward the length.
    expectAll("CheckNumberRange", CheckNumberRange,
              {{u"100 - 199"_qs, true},
               {u"0001-0002"_qs, true},
               {u"12345"_qs, true},
               {u"12a45"_qs, false}, // a single value is never an error
               {u""_qs, false},
               {u"100 - 99"_qs, std::nullopt, prefix + u"должны иметь одинаковую длину"_qs},
               {u"200 - 100"_qs, std::nullopt, prefix + u"первое значение должно быть меньше второго"_qs},
               {u"100 - 100"_qs, std::nullopt, prefix + u"первое значение должно быть меньше второго"_qs},
               {u" - 100"_qs, std::nullopt, prefix + u"не могут быть пустыми"_qs},
               {u"100 -"_qs, std::nullopt, prefix + u"не могут быть пустыми"_qs},
               {u"1a0 - 199"_qs, std::nullopt, prefix + u"должны состоять из цифр"_qs}});
}
