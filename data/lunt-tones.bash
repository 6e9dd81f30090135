# SPDX-License-Identifier: MIT
# bash completion for lunt-tones: commands, modes, the keys of the given mode, options, devices,
# the files to decode and the report to write.

_lunt_tones() {
  local cur prev words cword
  _init_completion -n : || return

  local command="" mode="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      -*) ;;
      *)
        case ${words[i - 1]} in
          -o | --output | -d | --dir | --device | --capture | --report | --repeat | --gap | --detune | --level | --sweep-detune | --rate | --seconds | -m | --mode) continue ;;
        esac
        if [[ -z $command ]]; then command=${words[i]}; elif [[ -z $mode ]]; then mode=${words[i]}; fi
        ;;
    esac
  done

  case $prev in
    -o | --output | --report)
      _filedir
      return
      ;;
    --capture)
      COMPREPLY=($(compgen -W "$(lunt-tones devices --capture 2>/dev/null | cut -f1)" -- "$cur"))
      __ltrim_colon_completions "$cur"
      return
      ;;
    --dir)
      _filedir -d
      return
      ;;
    -d | --device)
      if [[ $command == play || $command == check ]]; then
        COMPREPLY=($(compgen -W "$(lunt-tones devices 2>/dev/null | cut -f1)" -- "$cur"))
        __ltrim_colon_completions "$cur"
      elif [[ $command == decode ]]; then
        COMPREPLY=($(compgen -W "$(lunt-tones devices --capture 2>/dev/null | cut -f1)" -- "$cur"))
        __ltrim_colon_completions "$cur"
      else
        _filedir -d
      fi
      return
      ;;
    -m | --mode)
      COMPREPLY=($(compgen -W "dtiv sip2 sip1 lunt" -- "$cur"))
      return
      ;;
    --repeat | --gap | --detune | --level | --sweep-detune | --rate | --seconds) return ;;
  esac

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "list render play devices decode check --help --version" -- "$cur"))
    return
  fi
  local options
  case $command in
    list) options="--json --help" ;;
    render) options="-o --output -d --dir --raw --detune --level --help" ;;
    play) options="-d --device --repeat --gap --sweep-detune --detune --level --help" ;;
    decode) options="--raw --rate -d --device --seconds -m --mode --json --help" ;;
    check) options="-d --device --capture --repeat --gap --detune --sweep-detune --level --json --report --help" ;;
    devices) options="--capture --help" ;;
    *) options="--help" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  if [[ $command == devices ]]; then return; fi
  if [[ $command == decode ]]; then
    _filedir
    return
  fi
  if [[ -z $mode ]]; then
    local modes="dtiv sip2 sip1 lunt"
    [[ $command == render ]] && modes+=" all"
    COMPREPLY=($(compgen -W "$modes" -- "$cur"))
    return
  fi
  [[ $command == list ]] && return
  local keys
  keys=$(lunt-tones list "$mode" 2>/dev/null | tail -n +2 | cut -f2)
  [[ $command == render ]] && keys+=" all"
  COMPREPLY=($(compgen -W "$keys" -- "$cur"))
  __ltrim_colon_completions "$cur"
}
complete -F _lunt_tones lunt-tones
