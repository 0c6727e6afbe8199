"""Multi-stage tandem mass-spectrometry runs (mzML, mzXML) from Python.

A Run opens a run and finds its MSn experiments; its tree, its processing filter texts and the
spectra they give are those the msnav command line shows. Spectra carry their peaks as numpy arrays.

    >>> import msnav
    >>> with msnav.Run("examples/sample.mzML") as run:
    ...     for text in run.filters():
    ...         s = run.spectrum(text)
    ...         print(s.kind, text, len(s.mz))
"""

from msnav._core import Error, Run, RunWarning, Spectrum, TreeItem, __version__

__all__ = ["Error", "Run", "RunWarning", "Spectrum", "TreeItem", "__version__"]
