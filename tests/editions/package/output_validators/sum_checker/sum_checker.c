/* The problem's output validator, as Kattis runs one: INPUT JUDGE_ANSWER
 * FEEDBACK_DIR as arguments, the team's answer on standard input. Accepts
 * (42) the judge's sum as one integer token, with any whitespace around it;
 * else says why in FEEDBACK_DIR/judgemessage.txt and exits 43. */
#include <ctype.h>
#include <errno.h>
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { accepted = 42, wrong = 43, longest_token = 64 };

static const char* feedback_dir;

static int judge_message(const char* format, ...)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/judgemessage.txt", feedback_dir);
    FILE* message = fopen(path, "w");
    if (message == NULL) return 1; /* the judge's own fault, not the team's: neither verdict */
    va_list arguments;
    va_start(arguments, format);
    vfprintf(message, format, arguments);
    va_end(arguments);
    fputc('\n', message);
    fclose(message);
    return wrong;
}

/* The next whitespace-separated token of `in`, at most longest_token bytes
 * kept; its whole length, 0 at the end. */
static size_t next_token(FILE* in, char* token)
{
    int c;
    while ((c = fgetc(in)) != EOF && isspace(c)) {
    }
    size_t length = 0;
    for (; c != EOF && !isspace(c); c = fgetc(in), ++length)
        if (length < longest_token) token[length] = (char)c;
    token[length < longest_token ? length : longest_token] = '\0';
    return length;
}

/* A whole token as a 64-bit integer. */
static int integer_of(const char* token, size_t length, int64_t* value)
{
    if (length == 0 || length >= longest_token) return 0;
    char* end = NULL;
    errno = 0;
    const long long parsed = strtoll(token, &end, 10);
    if (errno != 0 || *end != '\0' || !(isdigit((unsigned char)token[0]) || token[0] == '-')) return 0;
    *value = parsed;
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s INPUT JUDGE_ANSWER FEEDBACK_DIR < TEAM_ANSWER\n", argv[0]);
        return 1;
    }
    feedback_dir = argv[3];
    FILE* judge = fopen(argv[2], "r");
    char token[longest_token + 1];
    int64_t expected = 0;
    if (judge == NULL || !integer_of(token, next_token(judge, token), &expected)) {
        fprintf(stderr, "the judge's answer %s holds no integer\n", argv[2]);
        return 1;
    }
    fclose(judge);
    int64_t given = 0;
    const size_t length = next_token(stdin, token);
    if (length == 0) return judge_message("the answer is empty");
    if (!integer_of(token, length, &given)) return judge_message("the answer '%s' is not an integer", token);
    if (given != expected) return judge_message("the answer %" PRId64 " is not the sum %" PRId64, given, expected);
    if (next_token(stdin, token) != 0) return judge_message("the answer goes on after the sum: '%s'", token);
    return accepted;
}
