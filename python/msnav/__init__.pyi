"""Multi-stage tandem mass-spectrometry runs (mzML, mzXML) from Python."""

import os
from types import TracebackType
from typing import Any, Iterable, Literal, Optional, Sequence, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Bound = Optional[float]
# "START:END" as on the command line, or a pair whose sides may be None.
_Window = Union[str, Tuple[_Bound, _Bound], Sequence[_Bound]]

class Error(RuntimeError):
    """A run that cannot be read, a label that names nothing, an output that cannot be written."""

class RunWarning(UserWarning):
    """A damaged scan of a run (its data could not be read as the run holds it, so it reads as empty):
    warned with warnings.warn once a scan, by the call that first reads it (opening, spectrum(),
    export(), export_all()). warnings.simplefilter("error", msnav.RunWarning) makes it an error."""

class PeakLabel(TypedDict):
    mass: float
    intensity: float
    text: str

class Precursor(TypedDict):
    mz: Optional[float]
    charge: Optional[int]
    activation: Optional[str]
    energy: Optional[float]

class TreeItem:
    """One item of a run's tree and the items under it."""

    @property
    def label(self) -> str: ...
    @property
    def kind(self) -> str: ...
    @property
    def image(self) -> int: ...
    @property
    def data(self) -> int: ...
    @property
    def scan(self) -> Optional[int]: ...
    @property
    def path(self) -> str: ...
    @property
    def children(self) -> list[TreeItem]: ...
    def walk(self) -> list[TreeItem]: ...
    def to_dict(self) -> dict[str, Any]: ...

class Spectrum:
    """A rebuilt spectrum: its extent, the engine's peak labels and its peaks."""

    @property
    def mz(self) -> npt.NDArray[np.float64]: ...
    @property
    def intensity(self) -> npt.NDArray[np.float64]: ...
    @property
    def labels(self) -> list[PeakLabel]: ...
    @property
    def label(self) -> str: ...
    @property
    def filter(self) -> str: ...
    @property
    def kind(self) -> str: ...
    @property
    def scans(self) -> int: ...
    @property
    def first_scan(self) -> int: ...
    @property
    def last_scan(self) -> int: ...
    @property
    def first_time(self) -> float: ...
    @property
    def last_time(self) -> float: ...
    @property
    def centroid(self) -> bool: ...
    @property
    def run(self) -> str: ...
    @property
    def ms_level(self) -> int: ...
    @property
    def precursors(self) -> list[Precursor]: ...
    @property
    def polarity(self) -> Optional[str]: ...
    @property
    def member_scans(self) -> list[int]: ...
    @property
    def native_ids(self) -> list[str]: ...
    def __len__(self) -> int: ...
    def to_dict(self) -> dict[str, Any]: ...

class ScanIterator:
    """The spectra of a run's scans one after another, as Run.scans gives them."""

    def __iter__(self) -> ScanIterator: ...
    def __next__(self) -> Spectrum: ...

class Hit(TypedDict):
    """One hit, with the fields of msnav search's JSON hits (docs/schemas/search.json)."""

    run: str
    query: str
    kind: str
    ms_level: int
    precursors: list[float]
    rank: int
    library: str
    record: int
    line: int
    name: str
    score: float
    matches: int
    precursor_ppm: Optional[float]
    adduct: Optional[str]
    charge: Optional[int]
    library_ms_level: int
    library_precursors: list[float]
    inchikey: Optional[str]
    smiles: Optional[str]
    formula: Optional[str]
    instrument: Optional[str]
    collision_energy: Optional[str]
    ion_mode: Optional[str]
    mz: npt.NDArray[np.float64]
    intensity: npt.NDArray[np.float64]

_Paths = Union[str, os.PathLike[str], Iterable[Union[str, os.PathLike[str]]]]
_Score = Literal["entropy", "unweighted-entropy", "cosine", "modified-cosine"]
_PrecursorTolerance = Union[float, str, None]

class Library:
    """Spectral libraries (MGF, MSP) prepared for a search."""

    def __init__(
        self,
        paths: _Paths,
        score: _Score = "entropy",
        fragment_tolerance: float = 0.02,
        mz_power: float = 0.0,
        intensity_power: float = 1.0,
        precursor_window: float = 1.6,
        top_peaks: int = 0,
        min_intensity: float = 0.0,
        cache: bool = True,
        cache_dir: Optional[Union[str, os.PathLike[str]]] = None,
        threads: Optional[int] = None,
    ) -> None: ...
    def __len__(self) -> int: ...
    @property
    def paths(self) -> list[str]: ...
    @property
    def score(self) -> str: ...
    @property
    def warnings(self) -> list[str]: ...
    def search(
        self,
        spectrum: Union[Spectrum, npt.ArrayLike],
        intensity: Optional[npt.ArrayLike] = None,
        precursors: Sequence[float] = [],
        ms_level: Optional[int] = None,
        charge: int = 0,
        precursor_tolerance: _PrecursorTolerance = "0.02",
        top: int = 5,
        min_score: float = 0.0,
        min_matches: int = 1,
    ) -> list[Hit]: ...

class Run:
    """An open run and its MSn experiments."""

    def __init__(
        self,
        path: Union[str, bytes, os.PathLike[str], os.PathLike[bytes]],
        tolerance: Union[float, str, None] = None,
        time: Optional[_Window] = None,
        mass: Optional[_Window] = None,
        backend: Literal["fast", "reference"] = "fast",
        threads: Optional[int] = None,
    ) -> None: ...
    @property
    def path(self) -> str: ...
    @property
    def closed(self) -> bool: ...
    @property
    def warnings(self) -> list[str]: ...
    def close(self) -> None: ...
    def __enter__(self) -> Run: ...
    def __exit__(
        self,
        exc_type: Optional[type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> bool: ...
    def tree(self, view: Literal["mass", "experiment"] = "mass", scans: bool = False) -> list[TreeItem]: ...
    def filters(self) -> list[str]: ...
    def info(self) -> dict[str, Any]: ...
    def export(
        self,
        label: str,
        path: Union[str, bytes, os.PathLike[str], os.PathLike[bytes]],
        format: Optional[Literal["mzml", "mgf", "msp"]] = None,
    ) -> None: ...
    def export_all(
        self,
        path: Union[str, bytes, os.PathLike[str], os.PathLike[bytes]],
        kind: Optional[str] = None,
        format: Optional[Literal["mzml", "mgf", "msp"]] = None,
    ) -> int: ...
    def scans(self, numbers: Optional[Iterable[int]] = None) -> ScanIterator: ...
    def spectrum(
        self, label: Union[str, TreeItem, None] = None, scan: Optional[int] = None, normalize: bool = False
    ) -> Spectrum: ...
    def search(
        self,
        library: Library,
        kind: str = "composite,total",
        item: Optional[str] = None,
        scan: Optional[int] = None,
        tree: bool = False,
        precursor_tolerance: _PrecursorTolerance = "0.02",
        top: int = 5,
        min_score: float = 0.0,
        min_matches: int = 1,
        threads: Optional[int] = None,
    ) -> list[Hit]: ...
