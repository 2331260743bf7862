/* The floor the programs are measured against: the least a program of this
 * kind must do. It opens the input file and reads it, creates the output file,
 * writes a few fixed bytes and exits, through system calls only.
 *   floor INPUT OUTPUT */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    char buffer[8192];
    if (argc != 3) return 2;
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in >= 0)
        while (read(in, buffer, sizeof buffer) > 0) continue;
    if (out >= 0 && write(out, "0\r\n0\r\n", 6) != 6) return 1;
    close(in);
    close(out);
    return 0;
}
