ardour {
	["type"]    = "dsp",
	name        = "Spindrel Check Recorder",
	category    = "Utility",
	license     = "GPLv3",
	author      = "Tarnlow",
	description = [[Passes its input on and, while the transport rolls, keeps the first channel's samples with the song position of each (in shared memory, for ardour-rolling.lua to write out): what a plug-in before it played, and where in the song (the transport's position moved on by "Song offset", the route's latency offset, as the plug-in is given it)]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local capacity = 0

function dsp_params ()
	return { { ["type"] = "input", name = "Song offset", min = 0, max = 1000000, default = 0, integer = true, unit = "samples" } }
end

-- Shared memory: int 0 = samples kept, int 1 = room; samples from 4 on, their positions after those.
function dsp_init (rate)
	capacity = math.floor (rate * 40)
	self:shmem ():allocate (4 + 2 * capacity)
	self:shmem ():clear ()
	self:shmem ():atomic_set_int (0, 0)
	self:shmem ():atomic_set_int (1, capacity)
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
	if not Session:transport_rolling () then
		return
	end
	local shmem = self:shmem ()
	local kept = shmem:atomic_get_int (0)
	local n = math.min (n_samples, capacity - kept)
	if n <= 0 then
		return
	end
	ARDOUR.DSP.copy_vector (shmem:to_float (4 + kept), outs[1], n)
	local positions = shmem:to_int (4 + capacity + kept):array ()
	local start = Session:transport_sample () + math.floor (CtrlPorts:array ()[1] + 0.5)
	for s = 1, n do
		positions[s] = start + s - 1
	end
	shmem:atomic_set_int (0, kept + n)
end
