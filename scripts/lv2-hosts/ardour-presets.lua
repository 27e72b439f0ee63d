-- Spindrel's factory presets in Ardour, headless (Dummy backend): lists the
-- presets Ardour offers for the plug-in, loads one by its name, and exports a
-- stretch through it, for comparing with spindrel-render --preset.
-- Environment: CHECK_DIR (scratch folder), CHECK_FORMAT (LV2 or VST3),
-- CHECK_NAMES (the factory presets' names, one a line), CHECK_PRESET (the
-- one to load; none: load nothing), CHECK_START and CHECK_LENGTH (samples).
-- Prints "preset: NAME" per preset Ardour's plug-in list offers, "found:
-- NAME" per name its plug-in instance finds a preset for, then loads the
-- preset and writes CHECK_DIR/wet/*.wav.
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

local record = plugin:preset_by_label (wanted)
assert (record and record.valid, "Ardour offers no preset named " .. wanted)
assert (plugin:load_preset (record), "Ardour could not load " .. wanted)
print ("loaded: " .. wanted)

local e = Session:simple_export ()
os.execute ("mkdir -p '" .. dir .. "/wet'")
e:set_name ("wet")
e:set_folder (dir .. "/wet")
e:set_range (start, start + length)
assert (e:set_preset ("5f0c3c9e-2d6b-4b7e-9a51-7b1d3c2e8a40"), "no export preset")
assert (e:run_export (), "export failed")
close_session ()
quit ()
