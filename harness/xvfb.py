# SPDX-License-Identifier: MIT
"""An X server of its own for a test: Xvfb on a free display number."""
import os
import select
import subprocess

START_TIMEOUT = 30


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        # -noreset: by default the server resets when its last client leaves, and
        # a client connecting meanwhile (a program starting while a test's poll
        # ends) is turned away.
        self.process = subprocess.Popen(
            [
                "Xvfb",
                "-displayfd",
                str(write),
                "-screen",
                "0",
                "1024x768x24",
                "-nolisten",
                "tcp",
                "-noreset",
            ],
            pass_fds=(write,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write)
        with os.fdopen(read) as pipe:
            if not select.select([pipe], [], [], START_TIMEOUT)[0]:
                self.process.kill()
                self.process.wait()
                raise AssertionError("Xvfb did not start within %d s" % START_TIMEOUT)
            self.display = ":" + pipe.readline().strip()

    def stop(self):
        self.process.kill()
        self.process.wait()
