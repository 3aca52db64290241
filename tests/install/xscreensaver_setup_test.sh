#!/bin/sh
# The per-user set-up command against ~/.xscreensaver files of every kind: a
# fresh home (file made from the daemon's defaults), a file the settings
# dialog wrote, one that already lists some of the savers, one whose list
# starts on the "programs:" line, one with no list, a symbolic link. Every old
# line must stay, ours must come first in the list, a second run must change
# nothing, and a changed file must leave a byte-exact backup. Then --remove
# on each: what the command added goes, every line the user wrote stays, with
# a backup again, and a second --remove changes nothing; also after the user
# changed one of our entries, and after an older version of the command (with
# no record of what it added). The daemon command is a stand-in that logs how
# it was called.
# Usage: xscreensaver_setup_test.sh SOURCE_DIR PROGRAM...   (the build's savers)
set -u
setup="$1/bin/zqsavers-xscreensaver-setup"
shift
programs="$*"
# The command ships with its own copy of the build's list of savers.
grep -q -x "savers=\"$programs\"" "$setup" || { echo "FAIL: $setup does not list the build's savers ($programs)"; exit 1; }
defaults=/etc/X11/app-defaults/XScreenSaver
[ -r "$defaults" ] || { echo "FAIL: $defaults is missing (scripts/install-deps.sh installs xscreensaver)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { printf 'FAIL [%s]: %s\n' "$case" "$*"; failures=$((failures + 1)); }

# A stand-in for xscreensaver-command and the three savers on PATH (so the
# command finds them); "running" decides whether the daemon answers.
mkdir -p "$work/bin"
cat >"$work/bin/xscreensaver-command" <<'EOF'
#!/bin/sh
echo "$*" >>"$STANDIN_LOG"
case "$1" in -version) [ -e "$STANDIN_RUNNING" ] ;; *) exit 0 ;; esac
EOF
for s in $programs; do printf '#!/bin/sh\n' >"$work/bin/$s"; done
chmod +x "$work/bin/"*

# run_setup [ARGUMENT]: the command in $home, output in $out (standard error
# also in $err), daemon calls in $calls.
run_setup() {
    : >"$work/calls"
    HOME=$home DISPLAY=:99 PATH="$work/bin:/usr/bin:/bin" STANDIN_LOG="$work/calls" \
        STANDIN_RUNNING="$work/running" sh "$setup" "$@" >"$work/out" 2>"$work/err"
    cat "$work/err" >>"$work/out"
    status=$?
    [ "$status" -eq 0 ] || fail "ended with status $status: $(cat "$work/out")"
}

# programs_of FILE: the entries of the last "programs:" list, one a line,
# continuation lines joined, blanks squeezed.
programs_of() {
    sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$1" | grep '^programs:' | tail -n 1 |
        sed -e 's/^programs:[[:space:]]*//' -e 's/\\n/\n/g' |
        sed -e 's/[[:space:]][[:space:]]*/ /g' -e 's/^ //' -e 's/ $//' | grep -v '^$'
}
ours=$(printf 'GL: %s --root\n' $programs)

# check_kept OLD NEW: every line of OLD is in NEW, in the same order, and
# NEW's other lines are our entries.
check_kept() {
    if diff "$1" "$2" | grep -q '^<'; then
        fail "lines lost or changed: $(diff "$1" "$2" | grep '^<')"
    fi
    added=$(diff "$1" "$2" | sed -n 's/^> //p' | grep -v -E '^[[:space:]]*GL:[[:space:]]*($(echo "$programs" | tr ' ' '|')) --root[[:space:]]*\\n\\$' || true)
    [ -z "$added" ] || fail "lines other than our entries added: $added"
}

# check_backup OLD: exactly one backup beside the file, equal to OLD.
check_backup() {
    set -- "$1" "$home"/.xscreensaver.before-zqsavers-*
    if [ $# -ne 2 ] || [ ! -f "$2" ]; then
        fail "expected one backup, found: $(ls -a "$home")"
    elif ! cmp -s "$1" "$2"; then
        fail "the backup differs from the old file"
    fi
}

# check_second_run: running again changes nothing and makes no backup.
check_second_run() {
    cp "$home/.xscreensaver" "$work/after-first"
    before=$(ls -a "$home" | wc -l)
    run_setup
    cmp -s "$work/after-first" "$home/.xscreensaver" || fail "a second run changed the file"
    [ "$(ls -a "$home" | wc -l)" -eq "$before" ] || fail "a second run made another file: $(ls -a "$home")"
    grep -q -- '-restart' "$work/calls" && fail "a second run restarted the daemon"
    grep -q 'nothing changed' "$work/out" || fail "a second run did not say that nothing changed: $(cat "$work/out")"
}

# not_list FILE: FILE's lines, continuations joined, without its lists.
not_list() {
    sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$1" | grep -v '^programs:'
}

# check_remove KIND WANT: --remove, with the daemon running, leaves the file
# (KIND exact) byte for byte WANT; (KIND list) WANT's list and WANT's other
# lines (a "programs:" line the command split may stay split); (KIND
# programs) WANT's list. The file before is kept as a byte-exact backup, the
# daemon is restarted, and a second --remove changes nothing.
check_remove() {
    cp "$home/.xscreensaver" "$work/before-remove"
    rm -f "$home"/.xscreensaver.before-zqsavers-*
    touch "$work/running"
    run_setup --remove
    case "$1" in
        exact) cmp -s "$2" "$home/.xscreensaver" || fail "--remove left: $(diff "$2" "$home/.xscreensaver")" ;;
        list | programs)
            programs_of "$2" >"$work/want"
            programs_of "$home/.xscreensaver" >"$work/got"
            cmp -s "$work/want" "$work/got" || fail "--remove left the list: $(diff "$work/want" "$work/got" | head -n 5)"
            if [ "$1" = list ]; then
                not_list "$2" >"$work/want"
                not_list "$home/.xscreensaver" >"$work/got"
                cmp -s "$work/want" "$work/got" || fail "--remove changed lines outside the list: $(diff "$work/want" "$work/got")"
            fi ;;
    esac
    check_backup "$work/before-remove"
    grep -qx -- '-restart' "$work/calls" || fail "--remove did not restart the running daemon (calls: $(cat "$work/calls"))"
    cp "$home/.xscreensaver" "$work/after-remove"
    rm -f "$home"/.xscreensaver.before-zqsavers-*
    run_setup --remove
    cmp -s "$work/after-remove" "$home/.xscreensaver" || fail "a second --remove changed the file"
    [ -z "$(ls "$home"/.xscreensaver.before-zqsavers-* 2>/dev/null)" ] || fail "a second --remove made a backup"
    grep -q 'nothing changed' "$work/out" || fail "a second --remove did not say that nothing changed: $(cat "$work/out")"
    grep -q -- '-restart' "$work/calls" && fail "a second --remove restarted the daemon"
}

new_home() {
    case=$1
    home="$work/home-$case"
    mkdir -p "$home"
    rm -f "$work/running"
}

# A file as the settings dialog writes it, a list with two other savers and
# resources after the list.
dialog_file() {
    printf '%s\n' "# XScreenSaver Preferences File" "# Written by xscreensaver-settings 6.06 for someone." "" \
        "timeout:	0:05:00" "lock:		True" "mode:		one" "selected:	1" "" \
        "programs:								      \\" \
        "				alpha --root				    \\n\\" \
        "- GL: 				beta --root -x 3			    \\n\\" "" \
        "pointerHysteresis:  10" "authWarningSlack:   20"
}

# --- A fresh home: the file comes from the defaults, ours first.
new_home fresh
run_setup
file="$home/.xscreensaver"
if [ ! -f "$file" ]; then
    fail "no ~/.xscreensaver made"
else
    for name in timeout cycle lock mode fade splash dpmsEnabled textMode; do
        want=$(sed -n "s/^\*$name:[[:space:]]*//p" "$defaults")
        got=$(sed -n "s/^$name:[[:space:]]*//p" "$file")
        [ "$want" = "$got" ] || fail "$name is \"$got\", the defaults say \"$want\""
    done
    sed -e 's/^\*programs:/programs:/' "$defaults" >"$work/defaults-as-file"
    { echo "$ours"; programs_of "$work/defaults-as-file"; } >"$work/want"
    programs_of "$file" >"$work/got"
    [ "$(wc -l <"$work/want")" -gt 10 ] || fail "the defaults list looks empty"
    cmp -s "$work/want" "$work/got" || fail "the list is not ours followed by the defaults': $(diff "$work/want" "$work/got" | head -n 5)"
    [ -z "$(ls "$home"/.xscreensaver.before-zqsavers-* 2>/dev/null)" ] || fail "a backup of a file that did not exist"
    grep -q 'xscreensaver --no-splash' "$work/out" || fail "did not say how to start the daemon: $(cat "$work/out")"
    check_second_run
    check_remove programs "$work/defaults-as-file"
fi

# --- A file the dialog wrote: ours go in after "programs:", all else stays;
# the running daemon is restarted once.
new_home dialog
dialog_file >"$home/.xscreensaver"
chmod 640 "$home/.xscreensaver"
cp "$home/.xscreensaver" "$work/old"
touch "$work/running"
run_setup
check_kept "$work/old" "$home/.xscreensaver"
check_backup "$work/old"
printf '%s\nalpha --root\n- GL: beta --root -x 3\n' "$ours" >"$work/want"
programs_of "$home/.xscreensaver" >"$work/got"
cmp -s "$work/want" "$work/got" || fail "the list is wrong: $(cat "$work/got")"
[ "$(stat -c %a "$home/.xscreensaver")" = 640 ] || fail "the file's mode changed to $(stat -c %a "$home/.xscreensaver")"
grep -qx -- '-restart' "$work/calls" || fail "the running daemon was not restarted (calls: $(cat "$work/calls"))"
check_second_run
check_remove exact "$work/old"

# --- Some of ours listed already, one of them switched off by the user: only
# the missing one is added, the others stay as they are.
new_home partly
dialog_file | sed 's/^\(programs:.*\)$/\1\n- GL: feedback --root \\n\\\n  GL: \/usr\/libexec\/xscreensaver\/texwarp --root --blur 3 \\n\\/' >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$work/old"
run_setup
check_kept "$work/old" "$home/.xscreensaver"
check_backup "$work/old"
printf '%s\n' "GL: orbitrail --root" "- GL: feedback --root" "GL: /usr/libexec/xscreensaver/texwarp --root --blur 3" \
    "alpha --root" "- GL: beta --root -x 3" >"$work/want"
programs_of "$home/.xscreensaver" >"$work/got"
cmp -s "$work/want" "$work/got" || fail "the list is wrong: $(cat "$work/got")"
grep -q 'added orbitrail' "$work/out" || fail "did not say what it added: $(cat "$work/out")"
grep -q 'xscreensaver-command -select 1 (orbitrail), -select 2 (feedback), -select 3 (texwarp)$' "$work/out" ||
    fail "did not print each saver's place in the list: $(cat "$work/out")"
check_second_run
check_remove exact "$work/old"

# --- A list that starts on the "programs:" line itself, with and without a
# continuation; the entry on that line stays in the list, after ours.
for variant in single continued; do
    new_home "inline-$variant"
    if [ "$variant" = single ]; then
        printf 'mode:\t\tone\nprograms:\tGL: gamma --root \\n\nlock:\t\tFalse\n' >"$home/.xscreensaver"
        want_rest="GL: gamma --root"
    else
        printf 'mode:\t\tone\nprograms:\tgamma --root \\n\\\n\tdelta --root \\n\nlock:\t\tFalse\n' >"$home/.xscreensaver"
        want_rest="gamma --root
delta --root"
    fi
    cp "$home/.xscreensaver" "$work/old"
    run_setup
    printf '%s\n%s\n' "$ours" "$want_rest" >"$work/want"
    programs_of "$home/.xscreensaver" >"$work/got"
    cmp -s "$work/want" "$work/got" || fail "the list is wrong: $(cat "$work/got")"
    grep -qx 'lock:		False' "$home/.xscreensaver" || fail "the line after the list was swallowed"
    grep -qx 'mode:		one' "$home/.xscreensaver" || fail "the line before the list is gone"
    check_second_run
    check_remove list "$work/old"
done

# --- A file with settings but no list (the daemon then uses the defaults'
# list): the file gets that list, ours first, and keeps its lines.
new_home nolist
printf '# mine\ntimeout:\t0:02:00\nlock:\t\tTrue\n' >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$work/old"
run_setup
diff "$work/old" "$home/.xscreensaver" | grep -q '^<' && fail "lines lost: $(diff "$work/old" "$home/.xscreensaver")"
{ echo "$ours"; programs_of "$work/defaults-as-file"; } >"$work/want"
programs_of "$home/.xscreensaver" >"$work/got"
cmp -s "$work/want" "$work/got" || fail "the list is not ours followed by the defaults': $(diff "$work/want" "$work/got" | head -n 5)"
check_backup "$work/old"
check_second_run
# The defaults' list it copied in stays (the daemon used it anyway), without ours.
check_remove programs "$work/defaults-as-file"
diff "$work/old" "$home/.xscreensaver" | grep -q '^<' && fail "--remove lost lines: $(diff "$work/old" "$home/.xscreensaver")"

# --- ~/.xscreensaver as a symbolic link (kept in a dotfiles folder): the link
# stays, its target gets the entries.
new_home link
mkdir -p "$home/dotfiles"
dialog_file >"$home/dotfiles/xscreensaver"
ln -s dotfiles/xscreensaver "$home/.xscreensaver"
run_setup
[ -L "$home/.xscreensaver" ] || fail "the link was replaced by a file"
programs_of "$home/dotfiles/xscreensaver" | head -n 3 >"$work/got"
[ "$(cat "$work/got")" = "$ours" ] || fail "the link's target did not get our entries: $(cat "$work/got")"
check_second_run
dialog_file >"$work/old"
check_remove exact "$work/old"
[ -L "$home/.xscreensaver" ] || fail "--remove replaced the link by a file"

# --- A list that held only ours ends where it began after --remove.
new_home onlyours
printf 'mode:\t\tone\nprograms:\nlock:\t\tFalse\n' >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$work/old"
run_setup
check_remove exact "$work/old"

# --- --remove after the user changed things: an entry of ours given an
# option stays and is named on standard error, one the dialog re-spaced goes,
# and the list ends on the entry left.
new_home changed
printf 'mode:\t\tone\nprograms:\nlock:\t\tFalse\n' >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$work/old"
run_setup
sed -i -e 's/texwarp --root/texwarp --root --blur 3/' -e 's/^[[:space:]]*GL:[[:space:]]*feedback --root[[:space:]]*/GL: feedback --root /' \
    "$home/.xscreensaver"
run_setup --remove
printf '%s\n' "GL: texwarp --root --blur 3" >"$work/want"
programs_of "$home/.xscreensaver" >"$work/got"
cmp -s "$work/want" "$work/got" || fail "--remove left the list: $(cat "$work/got")"
not_list "$work/old" >"$work/want"
not_list "$home/.xscreensaver" >"$work/got"
cmp -s "$work/want" "$work/got" || fail "--remove changed lines outside the list: $(diff "$work/want" "$work/got")"
grep -q 'left alone, as you changed it: GL: texwarp --root --blur 3$' "$work/err" ||
    fail "--remove did not name the entry it left: $(cat "$work/err")"

# --- --remove after an older version of the command, which kept no record:
# the entries exactly as it writes them go, the user's own feedback entry
# with an option stays.
new_home norecord
dialog_file | sed 's/^\(programs:.*\)$/\1\n  GL: feedback --root -g \\n\\/' >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$work/old"
run_setup
rm -r "$home/.local/state/zqsavers"
check_remove exact "$work/old"

# --- Savers the daemon would not find are named on standard error.
new_home notfound
: >"$work/calls"
HOME=$home DISPLAY= PATH="/usr/bin:/bin" STANDIN_LOG="$work/calls" STANDIN_RUNNING="$work/running" \
    sh "$setup" >"$work/out" 2>"$work/err"
for s in $programs; do
    if [ -x "/usr/libexec/xscreensaver/$s" ]; then continue; fi  # installed on this machine
    grep -q "$s is neither in /usr/libexec/xscreensaver nor on PATH" "$work/err" || fail "no warning that $s is not found: $(cat "$work/err")"
done
grep -q 'DISPLAY is not set' "$work/out" || fail "did not say that there is no display: $(cat "$work/out")"

[ "$failures" -eq 0 ] || exit 1
echo "xscreensaver set-up: all cases passed"
