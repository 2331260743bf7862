/* The problem's input validator: standard input must be a count N >= 0, then
 * exactly N integers within -10^9..10^9, and nothing else but whitespace.
 * Exits 42 when it is, else 43 with what is wrong on standard error. */
#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

enum { valid = 42, invalid = 43, longest_token = 32 };

static int refuse(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
    return invalid;
}

/* The next whitespace-separated token, at most longest_token bytes kept; its whole length, 0 at the end. */
static size_t next_token(char* token)
{
    int c;
    while ((c = getchar()) != EOF && isspace(c)) {
    }
    size_t length = 0;
    for (; c != EOF && !isspace(c); c = getchar(), ++length)
        if (length < longest_token) token[length] = (char)c;
    token[length < longest_token ? length : longest_token] = '\0';
    return length;
}

/* A whole token as an integer: an optional '-', then digits. */
static int integer_of(const char* token, size_t length, long long* value)
{
    if (length == 0 || length >= longest_token) return 0;
    const char* digits = token[0] == '-' ? token + 1 : token;
    if (!isdigit((unsigned char)*digits)) return 0;
    char* end = NULL;
    errno = 0;
    *value = strtoll(token, &end, 10); /* one too large for 64 bits is clamped, and so outside the range all the same */
    return (errno == 0 || errno == ERANGE) && *end == '\0';
}

int main(void)
{
    char token[longest_token + 1];
    long long count = 0;
    if (!integer_of(token, next_token(token), &count)) return refuse("the input does not start with a count N");
    if (count < 0) return refuse("the count N is %lld, below 0", count);
    for (long long i = 0; i < count; ++i) {
        long long value = 0;
        const size_t length = next_token(token);
        if (length == 0) return refuse("the input ends after %lld of its N integers", i);
        if (!integer_of(token, length, &value)) return refuse("number %lld is not an integer", i + 1);
        if (value < -1000000000 || value > 1000000000) return refuse("number %lld is outside -10^9..10^9", i + 1);
    }
    if (next_token(token) != 0) return refuse("the input goes on after its %lld integers", count);
    return valid;
}
