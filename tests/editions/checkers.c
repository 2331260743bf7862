/* Judges' checker programs for the tests of running them, one per build
 * (CHECKER names it): a Kattis output validator and a testlib checker that
 * judge tokens, and two that fail, by a crash and by hanging. */
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define HELPER static __attribute__((unused))

/* A file's whitespace-separated tokens, in order. */
struct Tokens {
    char* bytes;
    char** token;
    size_t count;
    int ends_in_newline;
};

/* The whole of a stream, NUL-terminated, its size in `size`. */
HELPER char* read_stream(FILE* stream, size_t* size)
{
    size_t room = 4096;
    char* bytes = malloc(room);
    *size = 0;
    size_t got;
    while (bytes != NULL && (got = fread(bytes + *size, 1, room - 1 - *size, stream)) > 0) {
        *size += got;
        if (room - 1 - *size == 0) bytes = realloc(bytes, room *= 2);
    }
    if (bytes == NULL) exit(3);
    bytes[*size] = '\0';
    return bytes;
}

HELPER struct Tokens split_tokens(FILE* stream)
{
    struct Tokens tokens = {0};
    size_t size = 0;
    tokens.bytes = read_stream(stream, &size);
    tokens.ends_in_newline = size > 0 && tokens.bytes[size - 1] == '\n';
    tokens.token = malloc((size / 2 + 1) * sizeof *tokens.token);
    if (tokens.token == NULL) exit(3);
    for (char* token = strtok(tokens.bytes, " \t\r\n"); token != NULL; token = strtok(NULL, " \t\r\n")) tokens.token[tokens.count++] = token;
    return tokens;
}

/* A file's tokens; a file that does not open is the checker's failure, as testlib's exit 3. */
HELPER struct Tokens file_tokens(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == NULL) {
        fprintf(stderr, "FAIL cannot open %s\n", path);
        exit(3);
    }
    struct Tokens tokens = split_tokens(file);
    fclose(file);
    return tokens;
}

HELPER int by_bytes(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

/* Whether the directory holds nothing. */
HELPER int empty_directory(const char* path)
{
    DIR* listing = opendir(path);
    if (listing == NULL) return 0;
    int entries = 0;
    for (struct dirent* entry; (entry = readdir(listing)) != NULL;)
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++entries;
    closedir(listing);
    return entries == 0;
}

/* A Kattis judge error: a message on standard error and an exit that is neither 42 nor 43. */
HELPER int misused(const char* why)
{
    fprintf(stderr, "misused: %s\n", why);
    return 1;
}

/* INPUT JUDGE_ANSWER FEEDBACK_DIR/ < ANSWER: accepts any order of the judge's
 * tokens. The input's first token is how many there are, so a checker given
 * the files in the wrong places says so. */
HELPER int kattis_permutation(int argc, char** argv)
{
    if (argc != 4) return misused("not three arguments");
    const size_t length = strlen(argv[3]);
    if (length == 0 || argv[3][length - 1] != '/' || !empty_directory(argv[3])) return misused("the feedback directory is no empty directory/");
    const struct Tokens input = file_tokens(argv[1]), judge = file_tokens(argv[2]), answer = split_tokens(stdin);
    if (input.count == 0 || strtoul(input.token[0], NULL, 10) != judge.count) return misused("the input does not count the judge's tokens");
    qsort(judge.token, judge.count, sizeof *judge.token, by_bytes);
    qsort(answer.token, answer.count, sizeof *answer.token, by_bytes);
    size_t same = 0;
    while (same < judge.count && same < answer.count && strcmp(judge.token[same], answer.token[same]) == 0) ++same;
    if (same == judge.count && same == answer.count) return 42;
    char message[4096];
    snprintf(message, sizeof message, "%sjudgemessage.txt", argv[3]);
    FILE* feedback = fopen(message, "w");
    if (feedback == NULL) return misused("cannot write judgemessage.txt");
    if (answer.count != judge.count) fprintf(feedback, "%zu tokens, not %zu\n", answer.count, judge.count);
    else fprintf(feedback, "not the judge's tokens: %s\n", answer.token[same]);
    fclose(feedback);
    return 43;
}

/* [FILE...] INPUT OUTPUT ANSWER, standard input empty: the output's tokens
 * are the answer's, in order, and its last line ends. Each FILE before them
 * (the checker's own, named in its command) is read first, so a file that
 * does not open is its failure. */
HELPER int testlib_tokens(int argc, char** argv)
{
    if (argc < 4) {
        fputs("FAIL fewer than three arguments\n", stderr);
        return 3;
    }
    if (getchar() != EOF) {
        fputs("FAIL standard input is not empty\n", stderr);
        return 3;
    }
    for (int file = 1; file < argc - 2; ++file) file_tokens(argv[file]);
    const struct Tokens output = file_tokens(argv[argc - 2]), answer = file_tokens(argv[argc - 1]);
    for (size_t i = 0; i < output.count || i < answer.count; ++i) {
        const char* found = i < output.count ? output.token[i] : "the end";
        const char* expected = i < answer.count ? answer.token[i] : "the end";
        if (strcmp(found, expected) != 0) {
            fprintf(stderr, "wrong answer token %zu: expected '%s', found '%s'\n", i + 1, expected, found);
            return 1;
        }
    }
    if (output.count > 0 && !output.ends_in_newline) {
        fputs("wrong output format the last line has no end\n", stderr);
        return 2;
    }
    fprintf(stderr, "ok %zu tokens\n", output.count);
    return 0;
}

int main(int argc, char** argv)
{
#if defined(CHECKER_KATTIS_PERMUTATION)
    return kattis_permutation(argc, argv);
#elif defined(CHECKER_TESTLIB_TOKENS)
    return testlib_tokens(argc, argv);
#elif defined(CHECKER_CRASH)
    (void)argc, (void)argv;
    fputs("checking the answer\n", stderr);
    fflush(stderr);
    raise(SIGSEGV);
    return 0;
#elif defined(CHECKER_HANG)
    /* A child of its own that sleeps on, so that its end is the guard's doing. */
    (void)argc, (void)argv;
    if (fork() < 0) return 1;
    sleep(1000);
    return 0;
#else
#error "CHECKER names the checker to build"
#endif
}
