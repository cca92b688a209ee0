/*
 * The reference the outside benchmark measures Zentrel against: a program
 * written for nothing but the job, in C on xcb. It shows the same windows at
 * the same places (a 208 x 104 board and its enlarged mirrors), counts a lap
 * for each udp datagram "laneN" (N = 1..4) and, per event-loop turn, puts only
 * the changed cells into each window: each cell is enlarged once per distinct
 * scale and sent through shared memory where the server offers it.
 *
 * Given KEYS in the environment (IDEAL_KEYS), it also counts key-downs in the
 * board window and turns the board white at the last. Given a key code
 * (IDEAL_KEY_LAP), each key-down of that key counts a lap of team 1 instead,
 * drawn like a udp lap.
 *
 * Usage: ideal_board PORT LAPS X,Y[,S] [X,Y,S ...]   (the first is the board)
 */
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

/* Laps and keys reach one poll loop, which lowers counts, redraws the team's cell in the shared
   unscaled picture and sets that team's bit in a mask. After both inputs are drained, each marked
   cell is enlarged into one buffer per distinct scale and put into the windows of that scale. The
   buffers hold a single cell and are reused, so a round trip to the X server must separate one use
   from the next. Nothing is drawn at start: a cell stays black until its team's first lap. */
enum { W = 208, H = 104, TEAMS = 4, CELL_W = W / 2, CELL_H = H / 2, MAX_WINDOWS = 10 };

static uint32_t picture[W * H];
static const uint32_t colours[TEAMS] = {0xFF4040, 0x40FF40, 0x4080FF, 0xFFFF40};

/* 3 x 5 digits, a row per 3 bits. */
static const uint16_t digits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

/* Redraws one team's quarter of the picture: teams 0 and 1 fill the top row, 2 and 3 the bottom.
   Negative counts are shown as 0, although the caller's count keeps falling. */
static void draw_cell(int team, int count) {
    const int x0 = (team % 2) * CELL_W, y0 = (team / 2) * CELL_H;
    for (int y = 0; y < CELL_H; ++y)
        memset(&picture[(y0 + y) * W + x0], 0, CELL_W * 4);
    char text[16];
    const int n = snprintf(text, sizeof text, "%d", count < 0 ? 0 : count);
    const int unit = 5, advance = 4 * unit;
    /* The last digit has no gap after it, hence the added unit. For two digits, (104 - 40 + 5) / 2
       = 34 pixels stand left of 35 pixels of digits. */
    int x = x0 + (CELL_W - n * advance + unit) / 2;
    const int y = y0 + (CELL_H - 5 * unit) / 2;
    /* Bit 4 is a digit's left column and bit 1 its right, so a row value of 5 lights the two outer
       columns. Each lit bit becomes a 5 x 5 block. */
    for (int i = 0; i < n; ++i, x += advance)
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                if (digits[text[i] - '0'][r] & (4 >> c))
                    for (int dy = 0; dy < unit; ++dy)
                        for (int dx = 0; dx < unit; ++dx)
                            picture[(y + r * unit + dy) * W + x + c * unit + dx] = colours[team];
}

struct window {
    xcb_window_t id;
    int scale;
};

/* Room for one enlarged cell, shared by all windows of this scale; shmid and seg are set only when
   shared memory is used. */
struct scale_buffer {
    int scale;
    uint32_t* pixels; /* CELL_W*scale x CELL_H*scale */
    int shmid;
    xcb_shm_seg_t seg;
};

/* Builds the first row of each block pixel by pixel, then copies it s - 1 times. Rows are packed
   without padding, so at scale 3 source row 2 starts at pixel 2 * 3 * 312 = 1872. */
static void enlarge_cell(int team, const struct scale_buffer* b) {
    const int x0 = (team % 2) * CELL_W, y0 = (team / 2) * CELL_H, s = b->scale, ow = CELL_W * s;
    for (int y = 0; y < CELL_H; ++y) {
        uint32_t* row = b->pixels + (size_t)y * s * ow;
        const uint32_t* in = &picture[(y0 + y) * W + x0];
        for (int x = 0; x < CELL_W; ++x)
            for (int k = 0; k < s; ++k)
                row[x * s + k] = in[x];
        for (int k = 1; k < s; ++k)
            memcpy(row + (size_t)k * ow, row, (size_t)ow * 4);
    }
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: ideal_board PORT LAPS X,Y[,S] [X,Y,S ...]\n");
        return 2;
    }
    const int port = atoi(argv[1]);
    int counts[TEAMS];
    for (int t = 0; t < TEAMS; ++t)
        counts[t] = atoi(argv[2]);
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    struct window windows[MAX_WINDOWS];
    int nwindows = 0;
    for (int i = 3; i < argc && nwindows < MAX_WINDOWS; ++i) {
        /* The scale stays 1 when the argument has just X,Y, because sscanf then returns 2 and
           leaves s alone. */
        int x, y, s = 1;
        if (sscanf(argv[i], "%d,%d,%d", &x, &y, &s) < 2)
            return 2;
        const xcb_window_t id = xcb_generate_id(c);
        /* The values must stand in the order of the mask's bits: background, override-redirect,
           events. Override-redirect keeps a window manager from placing or decorating the window. */
        const uint32_t values[] = {screen->black_pixel, 1,
                                   XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, (int16_t)x, (int16_t)y,
                          (uint16_t)(W * s), (uint16_t)(H * s), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const char* name =
            nwindows == 0 ? "zentrel-board\0zentrel-board" : "zentrel-mirror\0zentrel-mirror";
        /* WM_CLASS is two strings, each with its closing NUL. strlen stops at the first, so the
           board's length is 2 * 13 + 2 = 28 bytes. */
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            (uint32_t)(2 * strlen(name) + 2), name);
        xcb_map_window(c, id);
        windows[nwindows].id = id;
        windows[nwindows].scale = s;
        ++nwindows;
    }
    const xcb_gcontext_t gc = xcb_generate_id(c);
    /* One graphics context serves every window, since they share the root and its depth. */
    xcb_create_gc(c, gc, windows[0].id, 0, NULL);

    /* This waits for the server's answer; the reply belongs to the connection and must not be
       freed. */
    const xcb_query_extension_reply_t* shm_ext = xcb_get_extension_data(c, &xcb_shm_id);
    const int use_shm = shm_ext && shm_ext->present;
    struct scale_buffer buffers[MAX_WINDOWS];
    int nbuffers = 0;
    /* Scales 1, 3, 3 give two buffers. There are never more buffers than windows, so the array
       cannot overflow. */
    for (int i = 0; i < nwindows; ++i) {
        int found = 0;
        for (int b = 0; b < nbuffers; ++b)
            found |= buffers[b].scale == windows[i].scale;
        if (found)
            continue;
        struct scale_buffer* b = &buffers[nbuffers++];
        const size_t bytes = (size_t)CELL_W * CELL_H * windows[i].scale * windows[i].scale * 4;
        b->scale = windows[i].scale;
        if (use_shm) {
            b->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            b->pixels = shmat(b->shmid, NULL, 0);
            b->seg = xcb_generate_id(c);
            xcb_shm_attach(c, b->seg, (uint32_t)b->shmid, 0);
            /* Marked for removal at once, the segment disappears when its last user detaches, even
               if the program is killed. Linux still lets the server attach after the mark. */
            shmctl(b->shmid, IPC_RMID, NULL);
        } else {
            b->pixels = malloc(bytes);
        }
    }
    xcb_flush(c);

    /* Non-blocking, so that the receive loop below ends when the queue is empty. */
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(sock, (struct sockaddr*)&address, sizeof address) != 0) {
        perror("ideal_board: bind");
        return 1;
    }
    struct pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {sock, POLLIN, 0}};
    /* With 0 the board never turns white, as the first key-down already makes the counter 1. */
    const long keys = getenv("IDEAL_KEYS") ? atol(getenv("IDEAL_KEYS")) : 0;
    long keysSeen = 0;
    const long key_lap = getenv("IDEAL_KEY_LAP") ? atol(getenv("IDEAL_KEY_LAP")) : 0;
    xcb_get_input_focus_cookie_t pending = {0};
    int have_pending = 0;
    for (;;) {
        if (poll(fds, 2, -1) < 0)
            continue;
        int changed = 0;
        xcb_generic_event_t* event;
        /* The mask 0x7F removes the bit that marks events sent by other clients. */
        while ((event = xcb_poll_for_event(c)) != NULL) {
            /* The background keeps exposed windows black. */
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS && key_lap != 0 &&
                ((xcb_key_press_event_t*)event)->detail == key_lap) {
                /* A key-down taken as a lap does not count towards IDEAL_KEYS. */
                --counts[0];
                draw_cell(0, counts[0]);
                changed |= 1;
            } else if ((event->response_type & 0x7F) == XCB_KEY_PRESS && ++keysSeen == keys) {
                const uint32_t white = screen->white_pixel;
                xcb_rectangle_t all = {0, 0, W, H};
                xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &white);
                xcb_poly_fill_rectangle(c, windows[0].id, gc, 1, &all);
                /* Flushed here because a turn without laps goes back to poll before the flush at
                   the loop's end. */
                xcb_flush(c);
            }
            free(event);
        }
        /* Checked after the drain, since xcb_poll_for_event returns NULL both for an empty queue
           and for a lost connection. */
        if (xcb_connection_has_error(c))
            return 0;
        char data[512];
        ssize_t n;
        while ((n = recv(sock, data, sizeof data, 0)) > 0)
            if (n == 5 && memcmp(data, "lane", 4) == 0 && data[4] >= '1' &&
                data[4] <= '0' + TEAMS) {
                /* "lane3" gives team 2. Several laps of one team in a turn set the same bit, so
                   its cell is sent once with the final count. */
                const int team = data[4] - '1';
                --counts[team];
                draw_cell(team, counts[team]);
                changed |= 1 << team;
            }
        if (!changed)
            continue;
        /* The server must be done with the previous pictures before they are
           written again. */
        if (have_pending)
            free(xcb_get_input_focus_reply(c, pending, NULL));
        for (int team = 0; team < TEAMS; ++team) {
            if (!(changed & (1 << team)))
                continue;
            for (int b = 0; b < nbuffers; ++b) {
                const int s = buffers[b].scale;
                enlarge_cell(team, &buffers[b]);
                for (int i = 0; i < nwindows; ++i) {
                    if (windows[i].scale != s)
                        continue;
                    const int16_t x = (int16_t)((team % 2) * CELL_W * s);
                    const int16_t y = (int16_t)((team / 2) * CELL_H * s);
                    /* With shared memory the request carries no pixels: the server reads the
                       segment when it gets to the request, which is why the buffer must stay
                       untouched until then. */
                    if (use_shm)
                        xcb_shm_put_image(c, windows[i].id, gc, (uint16_t)(CELL_W * s),
                                          (uint16_t)(CELL_H * s), 0, 0, (uint16_t)(CELL_W * s),
                                          (uint16_t)(CELL_H * s), x, y, 24,
                                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, buffers[b].seg, 0);
                    else
                        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, windows[i].id, gc,
                                      (uint16_t)(CELL_W * s), (uint16_t)(CELL_H * s), x, y, 0, 24,
                                      (uint32_t)(CELL_W * CELL_H * s * s * 4),
                                      (const uint8_t*)buffers[b].pixels);
                }
            }
            /* With teams 0 and 2 changed the mask is 5: after team 0, 5 >> 1 is 2, so it waits;
               after team 2, 5 >> 3 is 0 and the wait is left to the next change. */
            if (changed >> (team + 1)) {
                /* Another cell follows into the same buffers. */
                free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
            }
        }
        /* The server handles a connection's requests in order, so this reply proves the puts
           before it are done. Collecting it later lets this turn end without waiting. */
        pending = xcb_get_input_focus(c);
        have_pending = 1;
        xcb_flush(c);
    }
}
