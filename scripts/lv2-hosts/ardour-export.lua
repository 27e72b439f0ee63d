-- Exports a stretch of a song through Spindrel in Ardour, headless (the Dummy backend, or JACK).
-- Environment: CHECK_DIR (scratch folder), CHECK_FORMAT (LV2 or VST3), CHECK_BACKEND (JACK or unset),
-- CHECK_PERIOD (samples per cycle), CHECK_START and CHECK_LENGTH (samples),
-- and CHECK_TEMPO (optional): tempo-map points as "QUARTERS:BPM,...", a steady
-- tempo from each whole quarter note since the project start (Ardour puts its
-- tempo points on beats), 120 BPM before the first.
-- Writes CHECK_DIR/wet/*.wav (through Spindrel) and CHECK_DIR/dry/*.wav (Spindrel off).
local dir, format = os.getenv ("CHECK_DIR"), os.getenv ("CHECK_FORMAT")
local period = tonumber (os.getenv ("CHECK_PERIOD"))
local start, length = tonumber (os.getenv ("CHECK_START")), tonumber (os.getenv ("CHECK_LENGTH"))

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

assert (create_session (dir .. "/session", "check", 48000))

local tempo = os.getenv ("CHECK_TEMPO") or ""
if tempo ~= "" then
	local map = Temporal.TempoMap.write_copy ()
	for quarters, bpm in tempo:gmatch ("(%d+):([%d.]+)") do
		map:set_tempo (Temporal.Tempo (tonumber (bpm), tonumber (bpm), 4), Temporal.timepos_t.from_ticks (Temporal.ticks_per_beat * tonumber (quarters)))
	end
	Temporal.TempoMap.update (map)
end

local track = Session:new_audio_track (2, 2, nil, 1, "Song", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local signal = ARDOUR.LuaAPI.new_luaproc (Session, "Spindrel Check Signal")
assert (not signal:isnil (), "no Spindrel Check Signal script")
assert (track:add_processor_by_index (signal, 0, nil, true) == 0)

local uri = format == "LV2" and "https://tarnlow.com/plugins/spindrel" or "Spindrel"
local spindrel = ARDOUR.LuaAPI.new_plugin (Session, uri, format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3, "")
assert (not spindrel:isnil (), "Ardour found no " .. format .. " Spindrel")
assert (track:add_processor_by_index (spindrel, 1, nil, true) == 0)
spindrel:activate ()
ARDOUR.LuaAPI.usleep (1000000) -- the engine works out the latencies
follow_latency (track, signal)

local function export (name)
	local e = Session:simple_export ()
	-- The preset names the file after the folder's label; one folder per file.
	os.execute ("mkdir -p '" .. dir .. "/" .. name .. "'")
	e:set_name (name)
	e:set_folder (dir .. "/" .. name)
	e:set_range (start, start + length)
	assert (e:set_preset ("5f0c3c9e-2d6b-4b7e-9a51-7b1d3c2e8a40"), "no export preset")
	assert (e:run_export (), "export failed")
end

export ("wet")
spindrel:deactivate ()
export ("dry")
print ("exported " .. format .. " at a period of " .. period .. " from sample " .. start)
close_session ()
quit ()
