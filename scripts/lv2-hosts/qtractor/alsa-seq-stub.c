/* Stands in for the ALSA sequencer calls Qtractor 0.9.31 makes, so that it
 * starts on a machine without /dev/snd/seq (a container, a build server).
 * Loaded with LD_PRELOAD by scripts/qtractor-lv2-check.sh; it replaces only
 * the functions that take a snd_seq_t*, and the real libasound's accessors of
 * its info structures keep working on their own memory. Every sequencer
 * handle is a fake one: no MIDI flows, no other client or port is ever seen,
 * and Qtractor's MIDI side idles on a pipe that never becomes readable.
 *
 *   gcc -shared -fPIC -O2 -Wall -o alsa-seq-stub.so alsa-seq-stub.c
 */
#define _GNU_SOURCE
#include <alsa/asoundlib.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

struct fake_seq { int client; int read_fd, write_fd; int next_queue; int next_port; };
static int next_client = 128;

#define FAKE(s) ((struct fake_seq *)(s))

int snd_seq_open(snd_seq_t **seq, const char *name, int streams, int mode)
{
    (void)streams; (void)mode;
    struct fake_seq *f = calloc(1, sizeof *f);
    int p[2];
    if (!f) return -ENOMEM;
    if (pipe(p) < 0) { free(f); return -errno; }
    f->client = next_client++; f->read_fd = p[0]; f->write_fd = p[1];
    *seq = (snd_seq_t *)f;
    fprintf(stderr, "[alsa-seq-stub] snd_seq_open(%s) -> fake client %d\n", name, f->client);
    return 0;
}
int snd_seq_close(snd_seq_t *s)
{
    if (s) { close(FAKE(s)->read_fd); close(FAKE(s)->write_fd); free(s); }
    return 0;
}
int snd_seq_client_id(snd_seq_t *s) { return s ? FAKE(s)->client : -1; }
int snd_seq_set_client_name(snd_seq_t *s, const char *n) { (void)s; (void)n; return 0; }

/* Queues and ports: numbered, and otherwise nothing. */
int snd_seq_alloc_queue(snd_seq_t *s) { return FAKE(s)->next_queue++; }
int snd_seq_free_queue(snd_seq_t *s, int q) { (void)s; (void)q; return 0; }
int snd_seq_control_queue(snd_seq_t *s, int q, int type, int value, snd_seq_event_t *ev) { (void)s; (void)q; (void)type; (void)value; (void)ev; return 0; }
int snd_seq_get_queue_status(snd_seq_t *s, int q, snd_seq_queue_status_t *st) { (void)s; (void)q; (void)st; return -ENOSYS; }
int snd_seq_get_queue_tempo(snd_seq_t *s, int q, snd_seq_queue_tempo_t *t) { (void)s; (void)q; (void)t; return 0; }
int snd_seq_set_queue_tempo(snd_seq_t *s, int q, snd_seq_queue_tempo_t *t) { (void)s; (void)q; (void)t; return 0; }
int snd_seq_set_queue_timer(snd_seq_t *s, int q, snd_seq_queue_timer_t *t) { (void)s; (void)q; (void)t; return 0; }
int snd_seq_create_simple_port(snd_seq_t *s, const char *name, unsigned int caps, unsigned int type) { (void)name; (void)caps; (void)type; return FAKE(s)->next_port++; }
int snd_seq_delete_simple_port(snd_seq_t *s, int port) { (void)s; (void)port; return 0; }
int snd_seq_get_port_info(snd_seq_t *s, int p, snd_seq_port_info_t *i) { (void)s; (void)p; (void)i; return 0; }
int snd_seq_set_port_info(snd_seq_t *s, int p, snd_seq_port_info_t *i) { (void)s; (void)p; (void)i; return 0; }
int snd_seq_subscribe_port(snd_seq_t *s, snd_seq_port_subscribe_t *p) { (void)s; (void)p; return 0; }
int snd_seq_unsubscribe_port(snd_seq_t *s, snd_seq_port_subscribe_t *p) { (void)s; (void)p; return 0; }

/* Nobody else on the sequencer. */
int snd_seq_get_any_client_info(snd_seq_t *s, int c, snd_seq_client_info_t *i) { (void)s; (void)c; (void)i; return -ENOENT; }
int snd_seq_get_any_port_info(snd_seq_t *s, int c, int p, snd_seq_port_info_t *i) { (void)s; (void)c; (void)p; (void)i; return -ENOENT; }
int snd_seq_query_next_client(snd_seq_t *s, snd_seq_client_info_t *i) { (void)s; (void)i; return -ENOENT; }
int snd_seq_query_next_port(snd_seq_t *s, snd_seq_port_info_t *i) { (void)s; (void)i; return -ENOENT; }
int snd_seq_query_port_subscribers(snd_seq_t *s, snd_seq_query_subscribe_t *q) { (void)s; (void)q; return -ENOENT; }

/* Events: whatever is sent goes nowhere, nothing ever arrives. */
int snd_seq_event_output(snd_seq_t *s, snd_seq_event_t *ev) { (void)s; (void)ev; return 0; }
int snd_seq_event_output_direct(snd_seq_t *s, snd_seq_event_t *ev) { (void)s; (void)ev; return 0; }
int snd_seq_drain_output(snd_seq_t *s) { (void)s; return 0; }
int snd_seq_drop_output(snd_seq_t *s) { (void)s; return 0; }
int snd_seq_drop_input(snd_seq_t *s) { (void)s; return 0; }
int snd_seq_remove_events(snd_seq_t *s, snd_seq_remove_events_t *r) { (void)s; (void)r; return 0; }
int snd_seq_event_input(snd_seq_t *s, snd_seq_event_t **ev) { (void)s; *ev = NULL; return -EAGAIN; }
int snd_seq_event_input_pending(snd_seq_t *s, int fetch) { (void)s; (void)fetch; return 0; }
int snd_seq_poll_descriptors_count(snd_seq_t *s, short events) { (void)s; (void)events; return 1; }
int snd_seq_poll_descriptors(snd_seq_t *s, struct pollfd *pfds, unsigned int space, short events)
{
    if (space < 1) return 0;
    pfds[0].fd = FAKE(s)->read_fd; pfds[0].events = events; pfds[0].revents = 0;
    return 1;
}
