-- Plays a song through Spindrel in Ardour while rolling, headless (the Dummy
-- backend or JACK, in real time), and keeps what comes out.
--
-- CHECK_PHASE=setup makes the session: track "Song" plays the test signal
-- through Spindrel (CHECK_FORMAT: LV2 or VST3) into a recorder that keeps each
-- output sample with its song position. Ardour's Lua cannot make a loop range,
-- so ardour-check.sh adds one to the saved session between the phases.
-- CHECK_PHASE=play loads it, rolls from CHECK_START, locates while rolling to
-- CHECK_LOCATE after CHECK_PLAY_MS, then plays the loop for CHECK_LOOP_MS, and
-- writes what the recorder kept to CHECK_DIR/kept.bin: per sample, the output
-- as a 32-bit float and the song position as a 32-bit integer (little-endian).
local dir, format, phase = os.getenv ("CHECK_DIR"), os.getenv ("CHECK_FORMAT"), os.getenv ("CHECK_PHASE")
local function number (name) return tonumber (os.getenv (name)) end
local period = number ("CHECK_PERIOD")

-- CHECK_BACKEND=JACK runs on the JACK server the caller started (its period is
-- the server's); otherwise on Ardour's own Dummy backend.
local jack = os.getenv ("CHECK_BACKEND") == "JACK"
local backend = jack and AudioEngine:set_backend ("JACK", "spindrel-check", "") or AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no " .. (jack and "JACK" or "Dummy") .. " backend")
if not jack then backend:set_buffer_size (period) end
assert (backend:buffer_size () == period, "the backend runs at a period of " .. backend:buffer_size () .. ", not " .. period)

-- With systemic latency (JACK's ports have it, the Dummy backend's none) Ardour
-- runs a route's processors ahead of the transport by the route's latency
-- offset, and tells a plug-in that position; the signal and the recorder
-- follow it too (their "Song offset"), so that all three agree on where in
-- the song each sample is.
local function follow_latency (route, ...)
	local offset = route:signal_latency () + route:output ():latency ()
	for _, proc in ipairs ({ ... }) do
		assert (ARDOUR.LuaAPI.set_processor_param (proc, 0, offset))
	end
	print ("latency offset " .. offset .. " samples")
	return offset
end


if phase == "setup" then
assert (create_session (dir .. "/session", "check", 48000))

local function track (name)
	return Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end

local song = track ("Song")
local function insert (proc, index)
	assert (not proc:isnil (), "no processor for " .. index)
	assert (song:add_processor_by_index (proc, index, nil, true) == 0)
	proc:activate ()
end
insert (ARDOUR.LuaAPI.new_luaproc (Session, "Spindrel Check Signal"), 0)
local uri = format == "LV2" and "https://tarnlow.com/plugins/spindrel" or "Spindrel"
insert (ARDOUR.LuaAPI.new_plugin (Session, uri, format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3, ""), 1)
insert (ARDOUR.LuaAPI.new_luaproc (Session, "Spindrel Check Recorder"), 2)

Session:save_state ("", false, false, false, false, false)
print ("set up " .. format)
close_session ()
quit ()
else

assert (load_session (dir .. "/session", "check"))
assert (Session:locations ():auto_loop_location (), "the session has no loop range")
local song = Session:route_by_name ("Song")
local recorder = song:nth_plugin (2):to_insert ():plugin (0):to_luaproc ()
ARDOUR.LuaAPI.usleep (1000000) -- the engine works out the latencies
follow_latency (song, song:nth_plugin (0), song:nth_plugin (2))

Session:request_locate (number ("CHECK_START"), false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000 * number ("CHECK_PLAY_MS"))
Session:request_locate (number ("CHECK_LOCATE"), false, ARDOUR.LocateTransportDisposition.MustRoll, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000 * number ("CHECK_PLAY_MS"))
Session:request_play_loop (true, true)
ARDOUR.LuaAPI.usleep (1000 * number ("CHECK_LOOP_MS"))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1500000)

local shmem = recorder:shmem ()
local kept = shmem:atomic_get_int (0)
local capacity = shmem:atomic_get_int (1)
local samples = shmem:to_float (4):array ()
local positions = shmem:to_int (4 + capacity):array ()
local out = io.open (dir .. "/kept.bin", "wb")
for i = 1, kept do
	out:write (string.pack ("<fi4", samples[i], positions[i]))
end
out:close ()
Session:save_state ("", false, false, false, false, false)
print ("kept " .. kept .. " samples of " .. format .. " at a period of " .. period)
close_session ()
quit ()
end
