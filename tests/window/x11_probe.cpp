// Test helper for the window tests under Xvfb: finds a top-level window by title and reports its
// size and class, and asks a window to close the way a window manager does (WM_DELETE_WINDOW).
//   x11_probe wait "Duskmere" 20000   -> "<id> <width> <height> <class>"
//   x11_probe close <id>
//   x11_probe grab <id> <out.png> [r,g,b x,y,w,h ...]
//       writes the window's pixels as an RGB PNG and describes them, one fact a line:
//       "border flat|varied" (an 8 px frame along the edges), "centre flat|varied" (the middle
//       fifth), "near x,y,w,h N" (pixels of the rectangle within 48 of the colour r,g,b, summed
//       over the channels), "spot x y N" for "spots:r,g,b" (each patch of that colour), "rect x,y,w,h
//       flat|varied ..." (whether the rectangle is of one colour, and the mean colour of its 4 x 4 cells) and
//       "cells ..." (the mean colour of 16 x 9 cells, for comparing frames).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

Window find(Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match)
            return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i)
        found = find(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// Bits of a pixel under `mask`, widened to 0..255.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1ul))
        ++shift;
    const unsigned long max = mask >> shift;
    return unsigned(((pixel & mask) >> shift) * 255ul / max);
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<png_byte> rgb;
    const png_byte* at(int x, int y) const {
        return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    }
};

// Whether every pixel of the rectangle is within 8 of its first pixel on each channel.
bool flat(const Pixels& p, int x0, int y0, int w, int h) {
    const png_byte* first = p.at(x0, y0);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p.at(x, y)[c]) - int(first[c])) > 8)
                    return false;
    return true;
}

// "spot <x> <y> <pixels>" for each patch of touching pixels within 48 of the colour (summed over the
// channels), its centre in window pixels; patches under 6 pixels are left out.
void spots(const Pixels& p, const int colour[3]) {
    const int W = p.width, H = p.height;
    std::vector<char> seen(std::size_t(W) * std::size_t(H), 0);
    auto near = [&](int x, int y) {
        const png_byte* q = p.at(x, y);
        return std::abs(q[0] - colour[0]) + std::abs(q[1] - colour[1]) + std::abs(q[2] - colour[2]) <= 48;
    };
    std::vector<std::pair<int, int>> open;
    for (int y0 = 0; y0 < H; ++y0)
        for (int x0 = 0; x0 < W; ++x0) {
            if (seen[std::size_t(y0) * std::size_t(W) + std::size_t(x0)] || !near(x0, y0))
                continue;
            long n = 0, sx = 0, sy = 0;
            open.assign(1, {x0, y0});
            seen[std::size_t(y0) * std::size_t(W) + std::size_t(x0)] = 1;
            while (!open.empty()) {
                const auto [x, y] = open.back();
                open.pop_back();
                ++n, sx += x, sy += y;
                const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
                for (const auto& [nx, ny] : next) {
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H)
                        continue;
                    char& s = seen[std::size_t(ny) * std::size_t(W) + std::size_t(nx)];
                    if (!s && near(nx, ny)) {
                        s = 1;
                        open.push_back({nx, ny});
                    }
                }
            }
            if (n >= 6)
                std::printf("spot %ld %ld %ld\n", sx / n, sy / n, n);
        }
}

int grab(Display* d, Window w, const char* path, int extra, char** args) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a))
        return 1;
    XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "XGetImage failed\n");
        return 1;
    }
    Pixels p{a.width, a.height, std::vector<png_byte>(std::size_t(a.width) * std::size_t(a.height) * 3)};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            png_byte* out = &p.rgb[(std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 3];
            out[0] = png_byte(channel(px, image->red_mask));
            out[1] = png_byte(channel(px, image->green_mask));
            out[2] = png_byte(channel(px, image->blue_mask));
        }
    XDestroyImage(image);

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(a.width);
    png.height = png_uint_32(a.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path, 0, p.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "writing %s failed: %s\n", path, png.message);
        return 1;
    }
    if (a.width < 32 || a.height < 32)
        return 0;

    const int W = a.width, H = a.height, e = 8;
    const bool border = flat(p, 0, 0, W, e) && flat(p, 0, H - e, W, e) && flat(p, 0, 0, e, H) &&
                        flat(p, W - e, 0, e, H) && [&] {
                            // The four strips must also agree with each other.
                            const png_byte* a0 = p.at(0, 0);
                            const png_byte* a1 = p.at(W - 1, H - 1);
                            for (int c = 0; c < 3; ++c)
                                if (std::abs(int(a0[c]) - int(a1[c])) > 8)
                                    return false;
                            return true;
                        }();
    std::printf("border %s\n", border ? "flat" : "varied");
    std::printf("centre %s\n", flat(p, W * 2 / 5, H * 2 / 5, W / 5, H / 5) ? "flat" : "varied");

    int colour[3] = {0, 0, 0};
    for (int i = 0; i < extra; ++i) {
        int x = 0, y = 0, rw = 0, rh = 0;
        if (std::sscanf(args[i], "spots:%d,%d,%d", &colour[0], &colour[1], &colour[2]) == 3) {
            spots(p, colour);
            continue;
        }
        if (std::sscanf(args[i], "%d,%d,%d,%d", &x, &y, &rw, &rh) == 4) {
            long near = 0;
            for (int yy = std::max(0, y); yy < std::min(H, y + rh); ++yy)
                for (int xx = std::max(0, x); xx < std::min(W, x + rw); ++xx) {
                    const png_byte* q = p.at(xx, yy);
                    const int dist =
                        std::abs(q[0] - colour[0]) + std::abs(q[1] - colour[1]) + std::abs(q[2] - colour[2]);
                    if (dist <= 48)
                        ++near;
                }
            std::printf("near %s %ld\n", args[i], near);
            // The rectangle's look: flat or not, and the mean colour of 4 x 4 cells for comparing.
            const int cx0 = std::max(0, x), cy0 = std::max(0, y), cx1 = std::min(W, x + rw),
                      cy1 = std::min(H, y + rh);
            if (cx1 - cx0 >= 4 && cy1 - cy0 >= 4) {
                std::printf("rect %s %s", args[i],
                            flat(p, cx0, cy0, cx1 - cx0, cy1 - cy0) ? "flat" : "varied");
                for (int gy = 0; gy < 4; ++gy)
                    for (int gx = 0; gx < 4; ++gx) {
                        long sum[3] = {0, 0, 0}, n = 0;
                        for (int yy = cy0 + (cy1 - cy0) * gy / 4; yy < cy0 + (cy1 - cy0) * (gy + 1) / 4; ++yy)
                            for (int xx = cx0 + (cx1 - cx0) * gx / 4; xx < cx0 + (cx1 - cx0) * (gx + 1) / 4;
                                 ++xx, ++n)
                                for (int c = 0; c < 3; ++c)
                                    sum[c] += p.at(xx, yy)[c];
                        n = std::max(n, 1l);
                        std::printf(" %ld,%ld,%ld", sum[0] / n, sum[1] / n, sum[2] / n);
                    }
                std::printf("\n");
            }
        } else {
            std::sscanf(args[i], "%d,%d,%d", &colour[0], &colour[1], &colour[2]);
        }
    }

    std::printf("cells");
    for (int cy = 0; cy < 9; ++cy)
        for (int cx = 0; cx < 16; ++cx) {
            long sum[3] = {0, 0, 0}, n = 0;
            for (int y = cy * H / 9; y < (cy + 1) * H / 9; ++y)
                for (int x = cx * W / 16; x < (cx + 1) * W / 16; ++x, ++n)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p.at(x, y)[c];
            n = std::max(n, 1l);
            std::printf(" %ld,%ld,%ld", sum[0] / n, sum[1] / n, sum[2] / n);
        }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    const std::string cmd = argv[1];
    if (cmd == "wait" && argc >= 4) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
        while (std::chrono::steady_clock::now() < deadline) {
            if (Window w = find(d, DefaultRootWindow(d), argv[2])) {
                XWindowAttributes a{};
                XGetWindowAttributes(d, w, &a);
                XClassHint hint{};
                std::string cls = "-";
                if (XGetClassHint(d, w, &hint)) {
                    cls = hint.res_class ? hint.res_class : "-";
                    if (hint.res_name)
                        XFree(hint.res_name);
                    if (hint.res_class)
                        XFree(hint.res_class);
                }
                std::printf("%lu %d %d %s\n", w, a.width, a.height, cls.c_str());
                XCloseDisplay(d);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::fprintf(stderr, "no window titled %s\n", argv[2]);
        XCloseDisplay(d);
        return 1;
    }
    if (cmd == "close") {
        const Window w = std::strtoul(argv[2], nullptr, 10);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &ev);
        XFlush(d);
        XCloseDisplay(d);
        return 0;
    }
    if (cmd == "grab" && argc >= 4) {
        const int status = grab(d, std::strtoul(argv[2], nullptr, 10), argv[3], argc - 4, argv + 4);
        XCloseDisplay(d);
        return status;
    }
    XCloseDisplay(d);
    return 2;
}
