-- Spindrel's factory presets in Ardour, headless (Dummy backend): lists the
-- presets Ardour offers for the plug-in, loads one by its name, and exports a
-- stretch through it, for comparing with spindrel-render --preset.
-- Environment: CHECK_DIR (scratch folder), CHECK_FORMAT (LV2 or VST3),
-- CHECK_NAMES (the factory presets' names, one a line), CHECK_PRESET (the
-- one to load; none: load nothing), CHECK_START and CHECK_LENGTH (samples).
-- Prints "preset: NAME" per preset Ardour's plug-in list offers, "found:
-- NAME" per name its plug-in instance finds a preset for, then loads the
-- preset ("loaded: NAME"; the VST3 another one before it, "loaded first:
-- NAME"), prints for the VST3 Ardour's own values for the plug-in before and
-- after ("value: LABEL BEFORE -> AFTER", then "learned: ..."), and writes
-- CHECK_DIR/wet/*.wav.
local dir, format, wanted = os.getenv ("CHECK_DIR"), os.getenv ("CHECK_FORMAT"), os.getenv ("CHECK_PRESET") or ""
local start, length = tonumber (os.getenv ("CHECK_START")), tonumber (os.getenv ("CHECK_LENGTH"))

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_buffer_size (256)
assert (create_session (dir .. "/session", "check", 48000))

local track = Session:new_audio_track (2, 2, nil, 1, "Song", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local signal = ARDOUR.LuaAPI.new_luaproc (Session, "Spindrel Check Signal")
assert (not signal:isnil (), "no Spindrel Check Signal script")
assert (track:add_processor_by_index (signal, 0, nil, true) == 0)

local uri = format == "LV2" and "https://tarnlow.com/plugins/spindrel" or "Spindrel"
local spindrel = ARDOUR.LuaAPI.new_plugin (Session, uri, format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3, "")
assert (not spindrel:isnil (), "Ardour found no " .. format .. " Spindrel")
assert (track:add_processor_by_index (spindrel, 1, nil, true) == 0)
spindrel:activate ()

-- The presets as Ardour's plug-in selector and preset menu list them.
local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
	if info.name == "Spindrel" and info.type == kind then
		for preset in info:get_presets ():iter () do
			print ("preset: " .. preset.label)
		end
	end
end

local plugin = spindrel:to_insert ():plugin (0)
for name in os.getenv ("CHECK_NAMES"):gmatch ("[^\n]+") do
	local record = plugin:preset_by_label (name)
	if record and record.valid then
		print ("found: " .. name)
	end
end

if wanted == "" then
	close_session ()
	quit ()
end

-- Ardour's own copy of the VST3's values (what its generic controls and
-- automation show): the controller's normalised values as Ardour last read
-- them. (The LV2's settings are LV2 parameters, not control ports; Ardour
-- keeps no such copy of them.)
local function values ()
	local v = {}
	for i = 0, plugin:parameter_count () - 1 do
		local value, refs = ARDOUR.LuaAPI.get_processor_param (spindrel, i, false)
		if refs[3] then
			local id = plugin:nth_parameter (i, false)
			v[#v + 1] = { label = plugin:parameter_label (id), value = value }
		end
	end
	return v
end

local function changed (before, after)
	local n = 0
	for i, p in ipairs (after) do
		if before[i] == nil or before[i].value ~= p.value then n = n + 1 end
	end
	return n
end

-- Ardour reads the VST3's values inside load_preset, and again when the
-- controller's report comes from the plug-in's message thread after it has
-- returned. Waits up to 5 s for the values to differ from `before`, then until
-- two reads 100 ms apart agree (Ardour reads the values one by one; this
-- script reads them without Ardour's lock). Returns them and how long the
-- first change took (ms).
local function learned (before)
	local after, waited = values (), 0
	while changed (before, after) == 0 and waited < 5000 do
		ARDOUR.LuaAPI.usleep (20000)
		waited = waited + 20
		after = values ()
	end
	local first, settled = waited, false
	while not settled and waited < 10000 do
		ARDOUR.LuaAPI.usleep (100000)
		waited = waited + 100
		local again = values ()
		settled = changed (after, again) == 0
		after = again
	end
	return after, first
end

local function load_named (name)
	local record = plugin:preset_by_label (name)
	assert (record and record.valid, "Ardour offers no preset named " .. name)
	assert (plugin:load_preset (record), "Ardour could not load " .. name)
end

-- The VST3 first gets another factory preset (the presets differ from each
-- other; one of them has the default values), so that the wanted one must
-- change some of Ardour's values.
local before = {}
if format == "VST3" then
	local other = os.getenv ("CHECK_NAMES"):match ("[^\n]+")
	if other == wanted then other = os.getenv ("CHECK_NAMES"):match ("\n([^\n]+)") end
	local defaults = values ()
	load_named (other)
	print ("loaded first: " .. other)
	before = learned (defaults)
end

load_named (wanted)
print ("loaded: " .. wanted)

if format == "VST3" then
	local after, first = learned (before)
	for i, p in ipairs (after) do
		print (string.format ("value: %s %g -> %g", p.label, before[i] and before[i].value or 0, p.value))
	end
	print (string.format ("learned: %d of %d values changed, the first within %d ms after load_preset returned", changed (before, after), #after, first))
end

local e = Session:simple_export ()
os.execute ("mkdir -p '" .. dir .. "/wet'")
e:set_name ("wet")
e:set_folder (dir .. "/wet")
e:set_range (start, start + length)
assert (e:set_preset ("5f0c3c9e-2d6b-4b7e-9a51-7b1d3c2e8a40"), "no export preset")
assert (e:run_export (), "export failed")
close_session ()
quit ()
