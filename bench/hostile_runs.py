#!/usr/bin/env python3
"""Times and peak memory of msnav on hostile runs made from the bundled sample, with each reader.

    bench/hostile_runs.py build/bin/msnav [examples/sample.mzML]

Each case is one command on one generated file; the table gives wall time, the process's peak resident
size, the exit status and the first line msnav wrote on standard error. The files go to a temporary
folder that is removed at the end."""
import base64
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import zlib


def spectrum_start(doc, scan):
    return doc.rindex("<spectrum ", 0, doc.index('scan=%d"' % scan))


def with_attributes(doc, text):
    at = doc.index(">", spectrum_start(doc, 3))
    return doc[:at] + text + doc[at:]


def bomb(doc):
    """Scans 5 to 7 with both arrays a zlib stream of 1.6 GB of zeros, declared as 200 million values."""
    packer = zlib.compressobj(9)
    chunk = b"\0" * (16 << 20)
    parts = [packer.compress(chunk) for _ in range(1600000000 // len(chunk))]
    parts.append(packer.flush())
    text = base64.b64encode(b"".join(parts)).decode()
    for scan in (5, 6, 7):
        start = spectrum_start(doc, scan)
        length = re.compile(r'defaultArrayLength="\d+"').search(doc, start)
        doc = doc[: length.start()] + 'defaultArrayLength="200000000"' + doc[length.end():]
        at = start
        for _ in range(2):
            array = doc.index('<binaryDataArray encodedLength="', at)
            doc = doc[:array] + '<binaryDataArray encodedLength="%d' % len(text) + doc[doc.index('">', array):]
            begin = doc.index("<binary>", array) + 8
            doc = doc[:begin] + text + doc[doc.index("</binary>", begin):]
            at = begin + len(text)
    return re.sub(r"<indexList.*?</indexList>", "", doc, flags=re.S)


def cases(doc):
    list_end = doc.index(">", doc.index("<spectrumList")) + 1
    precursors = doc.index("<precursorList", doc.index('scan=3"'))
    params = doc.index("<cvParam", doc.index('scan=3"'))
    total = ["Total composite spectrum for 445.12"]
    return [
        ("200,000 attributes on a tag", with_attributes(doc, "".join(' a%d="1"' % k for k in range(200000))), []),
        ("a 16 MB attribute", with_attributes(doc, ' x="' + "a" * (16 << 20) + '"'), []),
        ("8,000 nested spectra", doc[:list_end] + '<spectrum index="0" id="n" defaultArrayLength="0">' * 8000
         + "</spectrum>" * 8000 + doc[list_end:], []),
        ("2,000,000 precursors in a spectrum", doc[:precursors] + '<precursorList count="1">'
         + "<precursor/>" * 2000000 + doc[doc.index(">", precursors) + 1:], []),
        ("2,600,000 userParams in a spectrum", doc[:params]
         + '<userParam name="n" value="v" type="xsd:string"/>' * 2600000 + doc[params:], []),
        ("zlib bomb (3 scans, 2 x 1.6 GB each)", bomb(doc), total),
    ]


def run(command):
    """Wall time, peak resident size (of msnav alone), exit status and first error line. posix_spawn
    starts the program without copying this process, whose size would count in the child's peak."""
    with tempfile.TemporaryFile("w+") as err:
        start = time.monotonic()
        pid = os.posix_spawn(command[0], command, os.environ,
                             file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                           (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        timer = threading.Timer(300, os.kill, (pid, 9))
        timer.start()
        _, status, usage = os.wait4(pid, 0)
        timer.cancel()
        seconds = time.monotonic() - start
        code = os.waitstatus_to_exitcode(status)
        err.seek(0)
        line = (err.read().splitlines() or [""])[0][:90]
    return seconds, usage.ru_maxrss, "killed after 300 s" if code < 0 else str(code), line


def make(sample, folder):
    """Writes the cases' files into folder, one name per line on standard output."""
    for number, (name, text, args) in enumerate(cases(open(sample, encoding="utf-8").read())):
        path = os.path.join(folder, "hostile-%d.mzML" % number)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        print("\t".join([name, path, *args]))


def main():
    if sys.argv[1] == "--make":
        make(sys.argv[2], sys.argv[3])
        return
    msnav = sys.argv[1]
    sample = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "../examples/sample.mzML")
    with tempfile.TemporaryDirectory() as folder:
        # The files are made by another process: a program started from this one counts the size this
        # process reached in its own peak (the kernel keeps the larger of the two at exec).
        made = subprocess.run([sys.executable, __file__, "--make", sample, folder], check=True,
                              capture_output=True, text=True).stdout
        print("| Case | Reader | Time | Peak memory | Exit | First line on standard error |")
        print("|---|---|---|---|---|---|")
        for line in made.splitlines():
            name, path, *args = line.split("\t")
            for backend in ("fast", "reference"):
                seconds, kb, status, first = run([msnav, "spectrum" if args else "tree", path, *args,
                                                  "--backend", backend])
                first = first.replace(path, os.path.basename(path))
                print("| %s | %s | %.2f s | %d MB | %s | %s |" % (name, backend, seconds, kb // 1024, status, first))


if __name__ == "__main__":
    main()
