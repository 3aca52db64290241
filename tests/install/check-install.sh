#!/bin/sh
# Checks an installed tree of the savers: each program is an executable in the
# daemon's program directory that runs and lists its options, its settings file
# is well-formed XML that names it, its man page (section 6) reads, and MATE
# Screensaver has it: a link in that daemon's saver directory to the program,
# and a valid theme entry whose Exec runs it on the root window; a link on
# PATH (/usr/bin) leads to it, as Wayland users name it; the per-user
# set-up command is on PATH with its page. The pages as a user meets them:
# `apropos "screen saver"` finds all four, each shows the release that
# debian/changelog names and says where to report problems.
# Usage: check-install.sh ROOT PROGRAM...   (ROOT holds usr/..., e.g. a DESTDIR
# or a `dpkg -x` scratch root)
set -u
root=$1
shift
[ $# -gt 0 ] || { echo "usage: check-install.sh ROOT PROGRAM..." >&2; exit 2; }
status=0
fail() { echo "check-install: $*" >&2; status=1; }

hackdir="$root/usr/libexec/xscreensaver"
configdir="$root/usr/share/xscreensaver/config"
mandir="$root/usr/share/man/man6"
matedir="$root/usr/lib/mate-screensaver/mate-screensaver"
desktopdir="$root/usr/share/applications/screensavers"

for program in "$@"; do
    bin="$hackdir/$program"
    if [ ! -x "$bin" ]; then
        fail "$bin is missing or not executable"
    else
        file -b "$bin" | grep -q '^ELF .*executable' || fail "$bin is not an ELF executable: $(file -b "$bin")"
        # The usage text proves that the program loads and starts (status 1).
        usage=$(env -u DISPLAY "$bin" --help 2>&1)
        code=$?
        [ "$code" -eq 1 ] || fail "$program --help ended with status $code"
        echo "$usage" | grep -q -- '--root/-r' || fail "$program --help printed no usage text: $usage"
    fi
    # texwarp's picture decoder beside it; started without a picture it
    # refuses its arguments (status 2).
    if [ "$program" = texwarp ]; then
        decoder="$hackdir/texwarp-decoder"
        if [ ! -x "$decoder" ]; then
            fail "$decoder is missing or not executable"
        else
            env -i "$decoder" </dev/null >/dev/null 2>&1
            code=$?
            [ "$code" -eq 2 ] || fail "texwarp-decoder without arguments ended with status $code"
        fi
    fi
    xml="$configdir/$program.xml"
    if [ ! -f "$xml" ]; then
        fail "$xml is missing"
    else
        xmllint --noout "$xml" || fail "$xml is not well-formed"
        grep -q "<screensaver name=\"$program\"" "$xml" || fail "$xml does not name $program"
    fi
    page="$mandir/$program.6.gz"
    if [ ! -f "$page" ]; then
        fail "$page is missing"
    else
        gzip -t "$page" || fail "$page is not gzip data"
        MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "$program" || fail "$page does not render"
    fi
    for link in "$matedir/$program" "$root/usr/bin/$program"; do
        if [ ! -L "$link" ]; then
            fail "$link is missing or not a link"
        else
            [ "$(readlink -f "$link")" = "$(readlink -f "$bin")" ] || fail "$link leads to $(readlink "$link"), not to $bin"
            case "$(readlink "$link")" in /*) fail "$link is absolute: $(readlink "$link")" ;; esac
        fi
    done
    entry="$desktopdir/$program.desktop"
    if [ ! -f "$entry" ]; then
        fail "$entry is missing"
    else
        desktop-file-validate --no-hints "$entry" || fail "$entry is not a valid desktop entry"
        for line in "Exec=$program --root" "TryExec=/usr/lib/mate-screensaver/mate-screensaver/$program" \
            "Categories=Screensaver;"; do
            grep -qx -- "$line" "$entry" || fail "$entry lacks the line $line"
        done
        grep -q '^Name=.' "$entry" && grep -q '^Comment=.' "$entry" || fail "$entry lacks a name or a comment"
    fi
done
# The per-user command that lists the savers in ~/.xscreensaver, and its page.
setup="$root/usr/bin/zqsavers-xscreensaver-setup"
if [ ! -x "$setup" ]; then
    fail "$setup is missing or not executable"
else
    env -u DISPLAY "$setup" --help | grep -q '^Usage: zqsavers-xscreensaver-setup' || fail "$setup --help printed no usage"
fi
page="$root/usr/share/man/man1/zqsavers-xscreensaver-setup.1.gz"
if [ ! -f "$page" ]; then
    fail "$page is missing"
else
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "zqsavers-xscreensaver-setup" || fail "$page does not render"
fi
version=$(dpkg-parsechangelog -l "$(dirname "$0")/../../debian/changelog" -S Version)
for page in "$root"/usr/share/man/man6/*.gz "$root"/usr/share/man/man1/*.gz; do
    [ -f "$page" ] || continue
    text=$(zcat "$page")
    echo "$text" | grep -q "^\.TH .* \"zqsavers $version\"" ||
        fail "$page does not show the release $version: $(echo "$text" | grep '^\.TH')"
    echo "$text" | grep -A 1 '^\.SH "REPORTING BUGS"' | grep -q 'Report problems to .*<[^>]*@[^>]*>' ||
        fail "$page says nowhere where to report problems"
    echo "$text" | grep -q '@SAVERS_' && fail "$page holds a placeholder: $(echo "$text" | grep '@SAVERS_' | head -n 1)"
done
index=$(mktemp -d)
cp -r "$root/usr/share/man/." "$index/"
mandb -q "$index" >/dev/null 2>&1
found=$(MANPATH=$index apropos "screen saver" 2>/dev/null | sed 's/ .*//' | sort | tr '\n' ' ')
wanted=$(printf '%s\n' "$@" zqsavers-xscreensaver-setup | sort | tr '\n' ' ')
[ "$found" = "$wanted" ] || fail "apropos \"screen saver\" finds \"$found\", not \"$wanted\""
rm -rf "$index"
extra=$(cd "$root" && find . -type f | grep -v -e "^./usr/libexec/xscreensaver/" \
    -e "^./usr/share/xscreensaver/config/" -e "^./usr/share/man/man6/" \
    -e "^./usr/share/applications/screensavers/" \
    -e "^./usr/bin/zqsavers-xscreensaver-setup$" -e "^./usr/share/man/man1/zqsavers-xscreensaver-setup.1.gz$" || true)
[ -z "$extra" ] || fail "unexpected files: $extra"
[ $status -eq 0 ] && echo "check-install: $root holds $* as expected"
exit $status
