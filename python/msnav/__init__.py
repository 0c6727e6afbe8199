"""Multi-stage tandem mass-spectrometry runs (mzML, mzXML) from Python.

A Run opens a run and finds its MSn experiments; its tree, its processing filter texts and the
spectra they give are those the msnav command line shows. Spectra carry their peaks as numpy arrays.

    >>> import msnav
    >>> with msnav.Run("examples/sample.mzML") as run:
    ...     for text in run.filters():
    ...         s = run.spectrum(text)
    ...         print(s.kind, text, len(s.mz))

A Library reads spectral libraries (MGF, MSP) for msnav search's scores; Run.search and
Library.search give the hits as msnav search writes them, with the library spectra's peaks as numpy
arrays.

    >>> library = msnav.Library("library.mgf")
    >>> with msnav.Run("examples/sample.mzML") as run:
    ...     for hit in run.search(library, top=1):
    ...         print(hit["query"], hit["name"], hit["score"])
"""

import sys as _sys

try:
    # The spectra's peaks are numpy arrays and the extension sets numpy up when it loads; without numpy
    # it would fail with a bare "initialization failed".
    import numpy as _numpy  # noqa: F401
except ImportError as _error:
    raise ImportError(
        f"msnav needs numpy, which this Python ({_sys.executable}) cannot import: {_error} "
        "(install python3-numpy, or use the Python msnav was built for)"
    ) from _error

from msnav._core import Error, Library, Run, RunWarning, Spectrum, TreeItem, __version__

__all__ = ["Error", "Library", "Run", "RunWarning", "Spectrum", "TreeItem", "__version__"]
