#!/usr/bin/env bash
# The man pages and the bash completion the build made from the help texts: the pages format
# without a warning and say what the help says, and the completion offers each command's own
# options and the words an option takes. Neither program is run.
#   check_help_outputs.sh CLI_MAN_PAGE WINDOW_MAN_PAGE CLI_COMPLETION
set -uo pipefail

cli_page=$1 window_page=$2 completion=$3
failures=0
fail()
{
    echo "check_help_outputs: $*" >&2
    failures=$((failures + 1))
}

for page in "$cli_page" "$window_page"; do
    [[ -s $page ]] || { fail "$page is missing"; continue; }
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [[ -z $warnings ]] || fail "$page: groff warns: $warnings"
done

# What a reader sees, without the terminal's bold and underline.
rendered=$(groff -man -Tutf8 -P-cbou "$cli_page" 2>/dev/null)
for expected in \
    "nimbrel-cli search [--wait SECONDS] [--expect N] [--with-secrets] [--json | --csv]" \
    "nimbrel-cli rollout --ssid SSID --encryption open|wep|wpa [--wifi-password-file FILE]" \
    "Port 12340 is in use (is Nimbrel open?)." \
    "NIMBREL_ADMIN_PASSWORD" \
    "nimbrel-cli get --all --with-secrets --json --output site-backup.json" \
    '"format": "nimbrel-site",'; do
    grep -qF -- "$expected" <<<"$rendered" || fail "the nimbrel-cli page lacks: $expected"
done
grep -qF "NIMBREL-CLI(1)" <<<"$rendered" || fail "the nimbrel-cli page has no title line"
window=$(groff -man -Tutf8 -P-cbou "$window_page" 2>/dev/null)
grep -qF "Talvonex Nimbrel (v2.1)" <<<"$window" || fail "the nimbrel page lacks the caption"

# shellcheck source=/dev/null
source "$completion" || fail "$completion does not load"
complete -p nimbrel-cli 2>/dev/null | grep -q -- "-F _nimbrel_cli" ||
    fail "the completion is not registered for nimbrel-cli"

# offered WORD... : the completion of the words given (the last one being typed).
offered()
{
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _nimbrel_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect()
{
    local want=$1
    shift
    local got
    got=$(offered "$@")
    [[ $got == "$want" ]] || fail "completing '$*': expected '$want', got '$got'"
}
expect "--help --version get restore rollout search set" nimbrel-cli ""
expect "restore rollout" nimbrel-cli r
expect "--access-point --admin-password-file" nimbrel-cli set 10.101.0.1 --a
expect "open wep wpa" nimbrel-cli set 10.101.0.1 --encryption ""
expect "off on" nimbrel-cli set 10.101.0.1 --wifi-dhcp ""
expect "--include-access-points" nimbrel-cli rollout --in
expect "" nimbrel-cli search --rep
expect "--replacement" nimbrel-cli restore site.json --rep
expect "" nimbrel-cli search --wait ""

# File names where a file goes: after --output, and restore's backup file.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/site-backup.json"
expect "$scratch/site-backup.json" nimbrel-cli get --all --output "$scratch/site"
expect "$scratch/site-backup.json" nimbrel-cli restore "$scratch/site"

((failures == 0)) || exit 1
echo "check_help_outputs: both man pages format cleanly; the completion offers what the help says"
