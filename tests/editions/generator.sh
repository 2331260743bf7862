#!/bin/sh
# The tests' own input generator: `generator.sh FORM SEED INDEX` writes one
# input of FORM, the same bytes for the same seed and index on every run.
#   vak, tavoli          an input of the task, its numbers picked by seed and index
#   exit, kill, sleep,   vak inputs on which vak and vak_lut agree below index 5
#   flood                and differ above it; at index 5 the generator writes a
#                        disagreeing input and then fails: exits with 3, kills
#                        itself, sleeps past any test's timeout, writes 2000 bytes
#   any other            a complaint on standard error, exit status 2
form=$1 seed=$2 index=$3
x=$(( (seed % 9973 * 7919 + index % 9973 * 104729) % 9973 ))

# The word at place $1 (from 0) of those after it.
pick() {
    shift $(( $1 + 1 ))
    echo "$1"
}

case $form in
vak)
    printf '%s %s %s\r\n' "$(pick $((x % 4)) 1 7 010 12)" "$(pick $((x / 4 % 3)) 1 2 0x1)" "$(pick $((x / 12 % 3)) 1 29 5)"
    ;;
tavoli)
    count=$(( x % 7 ))
    printf '%d\r\n' "$count"
    i=0
    while [ "$i" -lt "$count" ]; do
        printf '%s\r\n' "$(pick $(( (x / 7 + i * 3) % 5 )) 1 4 9 \$1F 4)"
        i=$((i + 1))
    done
    ;;
exit | kill | sleep | flood)
    if [ "$index" -lt 5 ]; then printf '1 1 1\r\n'; exit 0; fi
    printf '0 0 29\r\n'
    [ "$index" -gt 5 ] && exit 0
    case $form in
    exit) exit 3 ;;
    kill) kill -KILL $$ ;;
    sleep) sleep 60 ;;
    flood) head -c 2000 /dev/zero ;;
    esac
    ;;
*)
    echo "generator.sh: no form '$form'" >&2
    exit 2
    ;;
esac
