#!/usr/bin/env bash
# Writes the bash and zsh completions of zbrv from its command-line definition:
# make-completions.sh REFERENCE BASH_FILE ZSH_FILE
# REFERENCE is the build's zbrv-cli-reference; `REFERENCE words` lists the commands, the
# global options and each command's options, as the definition has them. Field paths are
# not listed here: the completions ask `zbrv fields` when they are used.
set -euo pipefail
reference=$1 bash_file=$2 zsh_file=$3

words=$("$reference" words)
mapfile -t commands < <(sed -n 's/^command \([a-z][a-z-]*\)$/\1/p' <<<"$words")
[ ${#commands[@]} -gt 0 ] || { echo "make-completions: $reference lists no commands" >&2; exit 1; }
# "global OPTION [VALUE]": an option with a VALUE takes the next word.
mapfile -t global_options < <(sed -n 's/^global \(--[a-z][a-z-]*\).*/\1/p' <<<"$words")
mapfile -t valued_options < <(sed -n 's/^global \(--[a-z][a-z-]*\) \(.\+\)$/\1/p' <<<"$words")

# Every option of each command ("option COMMAND OPTION [VALUE]").
declare -A options
for command in "${commands[@]}"; do
  options[$command]=$(sed -n "s/^option $command \\(--[a-z][a-z-]*\\).*/\\1/p" <<<"$words" | tr '\n' ' ' |
    sed 's/ $//')
done

{
  cat <<HEAD
# bash completion for zbrv, generated from its command-line definition when it was built.
_zbrv_commands='${commands[*]}'
_zbrv_global_options='${global_options[*]}'
_zbrv_command_options() {
    case \$1 in
HEAD
  for command in "${commands[@]}"; do
    printf "        %s) echo '%s' ;;\n" "$command" "${options[$command]}"
  done
  cat <<BODY
    esac
}
_zbrv() {
    # The words as typed, split at blanks only: bash splits "udp:HOST" and "FIELD=VALUE"
    # into several of COMP_WORDS.
    local cur=\${COMP_WORDS[COMP_CWORD]} line=\${COMP_LINE:0:COMP_POINT}
    local -a words
    read -r -a words <<<"\$line"
    [[ -z \$line || \$line == *[[:space:]] ]] && words+=('')
    local i current=\$((\${#words[@]} - 1)) prev=\${words[\${#words[@]} - 2]} command='' at=0
    COMPREPLY=()
    for ((i = 1; i < current; i++)); do
        case \${words[i]} in
            $(IFS='|'; echo "${valued_options[*]}")) ((i++)) ;;
            -*) ;;
            *) command=\${words[i]} at=\$i; break ;;
        esac
    done
    if [[ -z \$command ]]; then
        case \$prev in
            $(IFS='|'; echo "${valued_options[*]}")) compopt -o default; return 0 ;;
        esac
        if [[ \$cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "\$_zbrv_global_options" -- "\$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "\$_zbrv_commands" -- "\$cur")
        fi
        return 0
    fi
    if [[ \$cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "\$(_zbrv_command_options "\$command")" -- "\$cur")
        return 0
    fi
    # The fields of get and set, after the unit or file, as \`zbrv fields\` lists them
    # (the path first on each line); nothing when that command fails.
    if [[ \$command == get || \$command == set ]] && ((current - at >= 2)); then
        local list line path suffix=''
        list=\$("\${words[0]}" fields 2>/dev/null </dev/null) || return 0
        [[ \$command == set ]] && suffix='=' && compopt -o nospace
        while IFS= read -r line; do
            path=\${line%%[[:space:]]*}
            [[ \$path == m_* && \$path == "\$cur"* ]] && COMPREPLY+=("\$path\$suffix")
        done <<<"\$list"
        return 0
    fi
    compopt -o default
    return 0
}
complete -F _zbrv zbrv
BODY
} >"$bash_file"

{
  cat <<HEAD
#compdef zbrv
# zsh completion for zbrv, generated from its command-line definition when it was built.
local -a zbrv_commands global_options valued_options
zbrv_commands=(${commands[*]})
global_options=(${global_options[*]})
valued_options=(${valued_options[*]})
local -A command_options
command_options=(
HEAD
  for command in "${commands[@]}"; do
    printf "    %s '%s'\n" "$command" "${options[$command]}"
  done
  cat <<'BODY'
)
local command='' list i
integer at=0
for ((i = 2; i < CURRENT; i++)); do
    if (( ${valued_options[(Ie)${words[i]}]} )); then
        (( i++ ))
        continue
    fi
    [[ ${words[i]} == -* ]] && continue
    command=${words[i]} at=$i
    break
done
if [[ -z $command ]]; then
    if (( ${valued_options[(Ie)${words[CURRENT - 1]}]} )); then
        _files
    elif [[ $PREFIX == -* ]]; then
        compadd -a global_options
    else
        compadd -a zbrv_commands
    fi
    return
fi
if [[ $PREFIX == -* ]]; then
    compadd -- ${=command_options[$command]}
    return
fi
# The fields of get and set, after the unit or file, as `zbrv fields` lists them (the path
# first on each line); nothing when that command fails.
if [[ $command == (get|set) ]] && (( CURRENT - at >= 2 )); then
    list=$(${words[1]} fields 2>/dev/null </dev/null) || return 1
    local -a fields
    fields=(${${(M)${(f)list}:#m_*}%%[[:space:]]*})
    if [[ $command == set ]]; then
        compadd -S '=' -- $fields
    else
        compadd -- $fields
    fi
    return
fi
_files
BODY
} >"$zsh_file"
