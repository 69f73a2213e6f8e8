/*
 * Reads the radix character from a temporary locale object and copies it into a string before that
 * object is freed.
 */
#include "app/settings/decimal_separator.h"

#include <langinfo.h>
#include <locale.h>

namespace vm {

std::string UserDecimalSeparator() {
    const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return ".";
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    std::string separator = radix && *radix ? radix : ".";
    freelocale(user);
    return separator;
}

}  // namespace vm
