# The thirteen programs, one row each: every fact about a program is written
# here and nowhere else. The build makes one executable per row, and
# program_table.hpp gives the same rows to the programs themselves, the tests,
# the benchmark and the editions command.
#
#   name      the program, and the executable's name
#   task      vak or tavoli: the names of its two files
#   source    the source of its main routine
#   largest   the largest count it takes (tavoli); - for vak
#   reader    how it reads numbers: stream (base from the prefix), formatted
#             ("%d"/"%ld": decimal only) or token (tavoli_k's own)
#   third     what follows its last line: none, best_rot_again (tavoli_c),
#             stdout_line_end (tavoli_d); - outside the rotation-scan family
#   +rot +best  added to best_rot and to best just before they are written
#   counting  how its scans count: run (the run from the seam) or tallies
#
# The rotation-scan family (tavoli_c to tavoli_i) shares one source; its
# members differ only in the last four columns.
set(EDITIONS_PROGRAM_ROWS
  # name     task    source                  largest reader    third            +rot +best counting
  "vak       vak     vak/vak.cpp             -       stream    -                -    -    -"
  "vak_lut   vak     vak/vak_lut.cpp         -       formatted -                -    -    -"
  "tavoli_a  tavoli  tavoli/tavoli_a.cpp     1000    stream    -                -    -    -"
  "tavoli_b  tavoli  tavoli/tavoli_b.cpp     1001    stream    -                -    -    -"
  "tavoli_c  tavoli  tavoli/scan_family.cpp  1000    stream    best_rot_again   0    0    run"
  "tavoli_d  tavoli  tavoli/scan_family.cpp  1000    stream    stdout_line_end  0    0    run"
  "tavoli_e  tavoli  tavoli/scan_family.cpp  1000    stream    none             1    1    run"
  "tavoli_f  tavoli  tavoli/scan_family.cpp  1000    stream    none             1    0    run"
  "tavoli_g  tavoli  tavoli/scan_family.cpp  1000    stream    none             0    1    run"
  "tavoli_h  tavoli  tavoli/scan_family.cpp  1000    stream    none             0    0    run"
  "tavoli_i  tavoli  tavoli/scan_family.cpp  1000    stream    none             0    0    tallies"
  "tavoli_j  tavoli  tavoli/tavoli_j.cpp     1019    formatted -                -    -    -"
  "tavoli_k  tavoli  tavoli/tavoli_k.cpp     1001    token     -                -    -    run"
)
