"""Builds the Debian package with CPack and checks what it installs and what it pulls in."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile


THROWAWAY_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "throwaway_root")

# In a throwaway copy of the system apt-get installs the package for real, and the installed program starts.
INSTALL = r"""
set -e
apt-get install -y -qq "$1" > /var/tmp/apt.log 2>&1 || { cat /var/tmp/apt.log; exit 1; }
test "$(dpkg-query -W -f='${Status}' tovrel)" = "install ok installed"
test -f /usr/share/applications/tovrel.desktop
grep -qx 'Exec=tovrel shorten --clipboard' /usr/share/applications/tovrel.desktop
# The command line needs no display and finds the services file where the window does.
test "$(env -u DISPLAY /usr/bin/tovrel --version)" = "tovrel 1.0"
test "$(env -u DISPLAY HOME=/var/tmp /usr/bin/tovrel services | wc -l)" = 21
# The history's database driver came along: the installed program reads (and so sets up) a history.
home=$(mktemp -d -p /var/tmp)
mkdir -p "$home/.local/share/tovrel"
: > "$home/.local/share/tovrel/history.sqlite"
test "$(env -u DISPLAY HOME="$home" /usr/bin/tovrel history)" = ""
test -s "$home/.local/share/tovrel/history.sqlite"
# Started on the offscreen platform, the installed program must still be running when it is stopped.
status=0
HOME=$(mktemp -d -p /var/tmp) QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/tovrel || status=$?
test "$status" = 124 || { echo "the installed program ended with $status"; exit 1; }
"""


def package_status():
    return subprocess.run(["dpkg-query", "-W", "-f=${Status}", "tovrel"], capture_output=True, text=True).stdout


def install_for_real(deb):
    before = package_status()
    scratch = tempfile.mkdtemp(prefix="tovrel-root-")
    try:
        command = ["unshare", "--mount", "--propagation", "unchanged", "--", THROWAWAY_ROOT, scratch,
                   "sh", "-c", INSTALL, "install", os.path.abspath(deb)]
        result = subprocess.run(command, capture_output=True, text=True)
        assert result.returncode == 0, f"apt-get could not install the package:\n{result.stdout}{result.stderr}"
    finally:
        os.rmdir(scratch)
    assert package_status() == before, "the install leaked out of its namespace"


def main(build_dir):
    out = tempfile.mkdtemp(prefix="tovrel-deb-")
    try:
        subprocess.run(["cpack", "-G", "DEB", "-B", out], cwd=build_dir, check=True, stdout=subprocess.DEVNULL)
        debs = glob.glob(os.path.join(out, "tovrel_*.deb"))
        assert len(debs) == 1, debs
        deb = debs[0]
        contents = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True, text=True).stdout
        for path in ["./usr/bin/tovrel", "./usr/lib/tovrel/tovrel-window.so",
                     "./usr/lib/tovrel/libtovrel-model.so", "./usr/share/applications/tovrel.desktop",
                     "./usr/share/icons/hicolor/48x48/apps/tovrel.png",
                     "./usr/share/icons/hicolor/256x256/apps/tovrel.png"]:
            assert path in contents, f"{path} missing from the package:\n{contents}"
        depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], check=True, capture_output=True,
                                 text=True).stdout
        for package in ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libcurl4", "libpng16-16",
                        "libjpeg62-turbo", "libqrencode4", "qt6-qpa-plugins", "libqt6sql6-sqlite",
                        "fonts-noto-cjk"]:
            assert package in depends, f"{package} not among the dependencies: {depends}"
        assert "libasan" not in depends, depends
        if shutil.which("desktop-file-validate"):
            # Clean means no errors and no warnings or hints either (two main categories, for one).
            entry = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "tovrel.desktop")
            report = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
            assert report.returncode == 0 and not (report.stdout + report.stderr).strip(), report.stdout + report.stderr
        # apt must be able to resolve everything the package asks for.
        simulated = subprocess.run(["apt-get", "install", "--simulate", "-qq", deb], capture_output=True, text=True)
        assert simulated.returncode == 0, simulated.stderr + simulated.stdout
        for package in ["ca-certificates"]:
            assert package in depends, f"{package} not among the dependencies: {depends}"
        recommends = subprocess.run(["dpkg-deb", "-f", deb, "Recommends"], check=True, capture_output=True,
                                    text=True).stdout
        assert "xdg-utils" in recommends, recommends
        install_for_real(deb)
    finally:
        shutil.rmtree(out, ignore_errors=True)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
