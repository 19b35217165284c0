#pragma once

// "latency" of permina_song_bench: how long a start and a seek take to reach the sink, beside a
// stream that is already running. Prints the table; returns the process's exit status.
int songLatencyBench(int runs);
