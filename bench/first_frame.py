#!/usr/bin/env python3
"""Starts the window and prints the milliseconds until its first frame is on screen:
first_frame.py <program> [arguments…]. DISPLAY is an X server showing nothing else; the program's
window opens at the top left corner, and its first frame is there once the pixel at its middle is
no longer black. The pixel is read in this process every millisecond, as a screen grab by another
program takes a good part of the time measured."""
import ctypes
import subprocess
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("first_frame: no display")
root = x11.XDefaultRootWindow(display)
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


def pixel(x, y):
    image = x11.XGetImage(display, root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
    if not image:
        return 0
    value = x11.XGetPixel(image, 0, 0)
    # XImage's data, then the image itself (what XDestroyImage does for an image made by XGetImage).
    data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p))[0]
    x11.XFree(data)
    x11.XFree(image)
    return value & 0xFFFFFF


start = time.monotonic()
program = subprocess.Popen(sys.argv[1:], stderr=subprocess.DEVNULL)
while pixel(520, 320) == 0:
    if program.poll() is not None:
        sys.exit(f"first_frame: the program ended ({program.returncode}) before drawing")
    if time.monotonic() - start > 30:
        program.kill()
        sys.exit("first_frame: nothing drawn in 30 s")
    time.sleep(0.001)
print(round((time.monotonic() - start) * 1000))
program.terminate()
program.wait()
