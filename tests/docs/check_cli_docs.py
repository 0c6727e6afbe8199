#!/usr/bin/env python3
"""Fails when the program offers a command, an option or a format that its manual page or the
command's page in docs/cli does not mention, so that neither can fall behind the command line.

Usage: check_cli_docs.py MSNAV_EXE DOCS_DIR

The command line is read from the program's own help (msnav --help, msnav CMD --help). A command
needs an entry under COMMANDS and a line in the SYNOPSIS of docs/msnav.1, a page docs/cli/CMD.md and
a row in docs/cli/README.md; the page's title names the program's version. Each option of a command (its long and short names) must appear in the
command's SYNOPSIS line or COMMANDS entry or in the OPTIONS section (the options commands share), and
on its page or in docs/cli/README.md (what every command shares); so must each value of a choice
({fast,reference}) and each format that --format names. The manual page must render without groff's
warnings, and the usage lines (the SYNOPSIS, the top of each page) name no option the command does
not take.
"""
import re
import subprocess
import sys
from pathlib import Path


def help_text(exe, *command):
    result = subprocess.run([exe, *command, "--help"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"FAIL: {exe} {' '.join(command)} --help exited with {result.returncode}")
    return result.stdout


def help_section(text, title):
    """The entries of one section of CLI11's help: (first line, description) per entry."""
    entries, inside = [], False
    for line in text.splitlines():
        if not line.startswith(" "):
            inside = line.strip() == title + ":"
            continue
        if not inside or not line.strip():
            continue
        if line.startswith("  ") and not line.startswith("   "):
            head, _, description = line.strip().partition("  ")
            entries.append([head, description.strip()])
        elif entries:
            entries[-1][1] = (entries[-1][1] + " " + line.strip()).strip()
    return entries


def options_of(text):
    """Each option's names, the values of its choice and the formats it names."""
    options = []
    for head, description in help_section(text, "Options"):
        names = [n for n in head.split()[0].split(",") if n not in ("-h", "--help")]
        if not names:
            continue
        values = []
        choice = re.search(r"\{([^}]*)\}", head)
        if choice:
            values += choice.group(1).split(",")
        if "--format" in names and ":" in description:
            listed = description.split(":", 1)[1].split("(")[0]
            values += [v.strip() for v in re.split(r",| or ", listed) if v.strip()]
        options.append((names, values))
    return options


def mentions(text, word):
    return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text, re.IGNORECASE) is not None


def plain_roff(text):
    """The manual page's source without its escapes for dashes and fonts."""
    text = re.sub(r"\\f[BIRP]", "", text)
    return text.replace("\\-", "-").replace("\\(em", "-")


def man_parts(page):
    """The SYNOPSIS line of each command, each COMMANDS entry and the OPTIONS section."""
    sections = {}
    for chunk in re.split(r"^\.SH ", page, flags=re.MULTILINE)[1:]:
        title, _, body = chunk.partition("\n")
        sections[title.strip().strip('"')] = body
    synopsis = {}
    for block in re.split(r"^\.br$", sections.get("SYNOPSIS", ""), flags=re.MULTILINE):
        found = re.search(r"^\.B msnav (\S+)", block, re.MULTILINE)
        if found:
            synopsis[found.group(1)] = synopsis.get(found.group(1), "") + block
    entries = {}
    for block in re.split(r"^\.TP$", sections.get("COMMANDS", ""), flags=re.MULTILINE)[1:]:
        found = re.match(r"\s*\.B (\S+)", block)
        if found:
            entries[found.group(1)] = block
    return synopsis, entries, sections.get("OPTIONS", "")


def usage_block(markdown):
    """The usage lines at the top of a command's page: the indented block after its title."""
    lines = []
    for line in markdown.splitlines()[1:]:
        if line.startswith("    "):
            lines.append(line)
        elif line.strip() or lines:
            break
    return "\n".join(lines)


def named_options(text):
    return set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", text))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_cli_docs.py MSNAV_EXE DOCS_DIR")
    exe, docs = sys.argv[1], Path(sys.argv[2])
    page = plain_roff((docs / "msnav.1").read_text(encoding="utf-8"))
    synopsis, entries, shared_man = man_parts(page)
    cli_index = (docs / "cli" / "README.md").read_text(encoding="utf-8")
    missing = []

    version = subprocess.run([exe, "--version"], capture_output=True, text=True).stdout.strip()
    title = re.search(r"^\.TH .*$", page, re.MULTILINE)
    if not version or title is None or f'"{version}"' not in title.group(0):
        missing.append(f"docs/msnav.1's .TH line does not name the program's version '{version}'")

    top = help_text(exe)
    commands = [head.split()[0] for head, _ in help_section(top, "Subcommands")]
    if len(commands) < 2:
        sys.exit(f"FAIL: no commands in the output of {exe} --help")
    for names, _ in options_of(top):
        for name in names:
            if not mentions(page, name):
                missing.append(f"docs/msnav.1 does not mention msnav {name}")

    for command in commands:
        if command not in synopsis:
            missing.append(f"docs/msnav.1 has no SYNOPSIS line for msnav {command}")
        if command not in entries:
            missing.append(f"docs/msnav.1 has no COMMANDS entry for msnav {command}")
        if f"({command}.md)" not in cli_index:
            missing.append(f"docs/cli/README.md does not list {command}.md")
        page_path = docs / "cli" / f"{command}.md"
        if not page_path.exists():
            missing.append(f"docs/cli/{command}.md is missing")
            continue
        man_text = synopsis.get(command, "") + entries.get(command, "") + shared_man
        cli_text = page_path.read_text(encoding="utf-8") + cli_index
        options = options_of(help_text(exe, command))
        if not options:
            sys.exit(f"FAIL: no options in the output of {exe} {command} --help")
        # The other way round, in the usage lines: an option that the command does not take.
        known = {name for names, _ in options for name in names}
        for where, text in (("docs/msnav.1's SYNOPSIS", synopsis.get(command, "")),
                            (f"docs/cli/{command}.md's usage", usage_block(page_path.read_text(encoding="utf-8")))):
            for name in sorted(named_options(text) - known):
                missing.append(f"{where} names {name}, which msnav {command} does not take")
        for names, values in options:
            for word in names + values:
                what = f"{word} of msnav {command}" if word in names else f"{word} ({names[-1]} of msnav {command})"
                if not mentions(man_text, word):
                    missing.append(f"docs/msnav.1 does not mention {what}")
                if not mentions(cli_text, word):
                    missing.append(f"docs/cli/{command}.md does not mention {what}")

    # The page as man shows it: groff warns of requests and escapes it does not know.
    rendered = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", str(docs / "msnav.1")],
                              capture_output=True, text=True)
    if rendered.returncode != 0 or rendered.stderr:
        missing.append("docs/msnav.1 does not render cleanly: " + rendered.stderr.strip().replace("\n", "; "))

    for line in missing:
        print("FAIL: " + line, file=sys.stderr)
    if missing:
        sys.exit(1)
    print(f"the manual page and docs/cli cover the {len(commands)} commands and their options")


if __name__ == "__main__":
    main()
