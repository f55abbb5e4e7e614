-- What the Ardour session scripts share (ardour-session.lua, ardour-native-session.lua), loaded
-- with dofile from beside them: checks, waits, the dummy backend, recording its noise onto a track,
-- and bouncing a track into files.
local support = {}

-- Prints one line per check; the first failure raises an error, which makes the tool exit non-zero.
function support.check (ok, what)
	if not ok then
		error ("FAIL: " .. what, 0)
	end
	print ("ok: " .. what)
end
local check = support.check

local function now () return ARDOUR.LuaAPI.monotonic_time () / 1e6 end

function support.wait_until (condition, seconds, what)
	local deadline = now () + seconds
	while not condition () do
		if now () > deadline then
			error ("FAIL: timed out waiting for " .. what, 0)
		end
		sleep (0.01)
	end
end
local wait_until = support.wait_until

-- The dummy backend with pink noise on its inputs, running faster than real time so the
-- recording takes a fraction of its length.
function support.start_engine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	check (backend and not backend:isnil (), "dummy audio backend selected")
	check (backend:set_device_name ("Pink Noise") == 0 and backend:set_driver ("10x Speed") == 0,
		"dummy inputs generate pink noise, 10x speed")
end

-- Connects the track's two inputs to the dummy generators (here rather than by the session's
-- auto-connect, which runs in its own thread).
function support.connect_generators (track)
	local input = track:input ()
	input:disconnect_all (nil)
	check (input:connect (input:nth (0), "system:capture_1", nil) == 0 and input:connect (input:nth (1), "system:capture_2", nil) == 0
		and input:nth (0):connected_to ("system:capture_1") and input:nth (1):connected_to ("system:capture_2"),
		"track inputs connected to the dummy generators")
end

-- Records `seconds` of the generators' noise onto the track, then cuts its inputs so that only the
-- recording feeds it, and returns the recorded regions. Arming, rolling and stopping all complete
-- in other threads, so each is waited for.
function support.record (track, seconds, rate)
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	wait_until (function () return track:rec_enable_control ():get_value () > 0 end, 30, "the track to arm")
	Session:maybe_enable_record (false)
	wait_until (function () return Session:record_status () ~= ARDOUR.Session.RecordState.Disabled end, 30, "the session to arm")
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return Session:actively_recording () end, 30, "the recording to start")
	wait_until (function () return Session:transport_sample () >= seconds * rate end, 30, "the recording to run")
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return not Session:transport_rolling () end, 30, "the transport to stop")
	local function recorded_regions ()
		local regions = {}
		for r in track:playlist ():region_list ():iter () do
			regions[#regions + 1] = r
		end
		return regions
	end
	-- The butler thread turns the capture into a region after the transport has stopped.
	wait_until (function () return #recorded_regions () > 0 end, 30, "the recorded region")
	Session:disable_record (false, false)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	track:input ():disconnect_all (nil)
	Session:goto_start (false)
	return recorded_regions ()
end

-- Bounces the track through its processors, from the session start to last_sample, into a new
-- stereo source in the session folder, and adds "name<TAB>left file<TAB>right file" to `renders`.
-- (The session export of Ardour 7.3 corrupts its heap in about a third of the runs, with or without
-- a plug-in, so the tests do not use it.)
function support.bounce (track, name, last_sample, rate, renders)
	local region = track:bounce_range (0, last_sample, ARDOUR.InterThreadInfo (), track:main_outs (), false, name)
	check (not region:isnil () and region:length ():samples () == last_sample,
		string.format ("%s bounce rendered (%.1f s)", name, last_sample / rate))
	local left, right = region:source (0):to_filesource ():path (), region:source (1):to_filesource ():path ()
	check (left ~= right, name .. " bounce has a file per channel")
	renders[#renders + 1] = table.concat ({ name, left, right }, "\t")
end

return support
