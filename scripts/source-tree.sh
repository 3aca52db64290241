# Sourced by the package builds (check-package.sh, check-package-chroot.sh).
# copy_source_tree SRC DEST: copies the source tree at SRC into DEST (made if
# missing): the files git knows of (tracked or new, not ignored), or from an
# unpacked tarball everything but build trees and .git.
copy_source_tree() {
    mkdir -p "$2"
    if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$1" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
            tar --null -T - -cf -) | tar -C "$2" -xf -
    else
        (cd "$1" && tar --exclude='./build*' --exclude='./.git' -cf - .) | tar -C "$2" -xf -
    fi
}
