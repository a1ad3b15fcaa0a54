"""Builds the wheel's extension module with the kit's CMake build and puts
it into the wheel; the module holds the kit's core itself.

TALLYGATE_BUILD_DIR names a configured build of the kit to use; without it
a build of the module alone is configured in setuptools' temporary folder.
TALLYGATE_SOURCE_DIR names the kit's source folder (default: the folder
above this file).
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(os.environ.get("TALLYGATE_SOURCE_DIR", pathlib.Path(__file__).resolve().parent.parent))


def kit_version():
    """The version of the kit's CMake project: wheel and library never differ."""
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(Tallygate VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = pathlib.Path(os.environ.get("TALLYGATE_BUILD_DIR") or pathlib.Path(self.build_temp) / "kit")
        if not (build_dir / "CMakeCache.txt").exists():
            subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                            "-DTALLYGATE_PROGRAMS=", "-DTALLYGATE_BUILD_TESTS=OFF", "-DTALLYGATE_BUILD_BENCH=OFF",
                            f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--parallel", "--target", "python_wheel_files"], check=True)
        # The module, as the build laid it out.
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for built in (build_dir / "python-wheel" / "tallygate").iterdir():
            shutil.copy2(built, target / built.name, follow_symlinks=True)


setup(
    version=kit_version(),
    ext_modules=[Extension("tallygate._tallygate", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
