# bash completion for mired-cli: its commands, their options, the tables,
# the fields of set, and files.
_mired_cli() {
  local cur prev words cword
  _init_completion || return
  local commands="list show set export import diff history"
  local command= i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      list | show | set | export | import | diff | history) command=${words[i]}; break ;;
    esac
  done
  case $prev in
    --format) COMPREPLY=($(compgen -W "json csv" -- "$cur")); return ;;
    --table) COMPREPLY=($(compgen -W "countries warlords" -- "$cur")); return ;;
    --lock-timeout | --restore | --keep) return ;;
  esac
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  local options="--help"
  case $command in
    set) options+=" --raw --dry-run --no-backup --lock-timeout" ;;
    import) options+=" --format --table --raw --dry-run --no-backup --lock-timeout" ;;
    export) options+=" --format --table --no-bom" ;;
    history) options+=" --restore --keep --dry-run --no-backup --lock-timeout" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  # The first word after list, show and set is the table.
  if [[ $command == list || $command == show || $command == set ]] &&
     [ "$i" -eq $((cword - 1)) ]; then
    COMPREPLY=($(compgen -W "countries warlords" -- "$cur"))
    return
  fi
  _filedir
}
complete -F _mired_cli mired-cli
