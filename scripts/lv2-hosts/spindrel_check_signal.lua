ardour {
	["type"]    = "dsp",
	name        = "Spindrel Check Signal",
	category    = "Utility",
	license     = "GPLv3",
	author      = "Tarnlow",
	description = [[The test signal of scripts/lv2-hosts/signal.py on every channel: a function of the transport's sample position alone, so that a locate or a loop plays the same samples as an export of that stretch. "Song offset" is the route's latency offset: with systemic latency (JACK) Ardour runs a route's processors that many samples ahead of the transport, and gives a plug-in that position]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local rate = 48000

function dsp_params ()
	return { { ["type"] = "input", name = "Song offset", min = 0, max = 1000000, default = 0, integer = true, unit = "samples" } }
end

function dsp_init (r)
	rate = r
end

-- As signal.py's sample(), operation for operation.
local function sample (n)
	local t = n / rate
	local tone = 0.35 * math.sin (2 * math.pi * 220 * t) + 0.15 * math.sin (2 * math.pi * 1234.5 * t)
	local swell = 0.55 + 0.45 * math.sin (2 * math.pi * 0.37 * t)
	return tone * swell
end

function dsp_run (ins, outs, n_samples)
	local start = Session:transport_sample () + math.floor (CtrlPorts:array ()[1] + 0.5)
	local rolling = Session:transport_rolling ()
	for c = 1, #outs do
		local a = outs[c]:array ()
		for s = 1, n_samples do
			a[s] = rolling and sample (start + s - 1) or 0
		end
	end
end
