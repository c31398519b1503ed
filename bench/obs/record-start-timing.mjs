// Times OBS's output start through obs-websocket, from sending StartRecord until RecordStateChanged reports
// OBS_WEBSOCKET_OUTPUT_STARTED: the moment OBS itself tells that the recording runs (StartRecord's response only says
// that the start was asked for). Two OBS instances of the same profile take turns: one whose loadout launches its
// programs on recording, one whose loadout has no trigger. Each recording waits until the programs it launched run
// and, after StopRecord, until they have ended, so every start meets the same state.
//   node record-start-timing.mjs PAIRS PROGRAMS PORT_WITH PORT_WITHOUT OUT.json
// Writes the medians as a Google Benchmark JSON file that bench/make-table.py reads; exits 1 when a step fails.
import OBSWebSocket, { EventSubscription } from 'obs-websocket-js/json';
import { writeFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

const stepSeconds = 15;
// A start right after the same OBS's last recording stopped takes tens of milliseconds longer than one a while after
// (the last one's teardown is still going on): each recording is followed by this pause, so that every start finds
// its OBS settled, whichever instance went before it.
const settleMs = 500;

function fail(message) {
	console.error(`record-start-timing: ${message}`);
	process.exit(1);
}

function sleep(ms) {
	return new Promise(resolve => setTimeout(resolve, ms));
}

function within(promise, what) {
	let timer;
	const deadline = new Promise((_, reject) => {
		timer = setTimeout(() => reject(new Error(`no ${what} within ${stepSeconds} s`)), stepSeconds * 1000);
	});
	return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

function median(values) {
	const sorted = [...values].sort((a, b) => a - b);
	const middle = sorted.length >> 1;
	return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function recordState(obs, state) {
	return new Promise(resolve => {
		const heard = event => {
			if (event.outputState !== state)
				return;
			obs.off('RecordStateChanged', heard);
			resolve();
		};
		obs.on('RecordStateChanged', heard);
	});
}

async function runningPrograms(obs) {
	const response = await obs.call('CallVendorRequest', { vendorName: 'quickmuster', requestType: 'GetStatus' });
	return response.responseData.programs.filter(program => program.status === 'running').length;
}

async function untilRunning(instance, count) {
	const deadline = Date.now() + stepSeconds * 1000;
	let running;
	while ((running = await runningPrograms(instance.obs)) !== count) {
		if (Date.now() > deadline)
			fail(`${running} programs run in the instance ${instance.name} instead of ${count}`);
		await sleep(20);
	}
}

// One recording; the milliseconds from StartRecord to the start OBS reports.
async function recordOnce(instance) {
	const started = recordState(instance.obs, 'OBS_WEBSOCKET_OUTPUT_STARTED');
	const start = performance.now();
	await within(instance.obs.call('StartRecord'), `answer to StartRecord from ${instance.name}`);
	await within(started, `recording start in ${instance.name}`);
	const ms = performance.now() - start;
	await untilRunning(instance, instance.launches);
	const stopped = recordState(instance.obs, 'OBS_WEBSOCKET_OUTPUT_STOPPED');
	await within(instance.obs.call('StopRecord'), `answer to StopRecord from ${instance.name}`);
	await within(stopped, `recording stop in ${instance.name}`);
	await untilRunning(instance, 0);
	await sleep(settleMs);
	return ms;
}

async function connect(name, port, launches) {
	const obs = new OBSWebSocket();
	try {
		await within(obs.connect(`ws://127.0.0.1:${port}`, undefined, { eventSubscriptions: EventSubscription.Outputs }),
			`connection to ${name}`);
	} catch (error) {
		fail(`${name} on port ${port}: ${error.message}`);
	}
	return { name, obs, launches };
}

const [pairsText, programsText, portWith, portWithout, out, ...extra] = process.argv.slice(2);
const pairs = Number(pairsText), programs = Number(programsText);
if (!(pairs > 0) || !(programs > 0) || !/^[0-9]+$/.test(portWith ?? '') || !/^[0-9]+$/.test(portWithout ?? '') ||
    !out || extra.length) {
	console.error('usage: record-start-timing.mjs PAIRS PROGRAMS PORT_WITH PORT_WITHOUT OUT.json');
	process.exit(2);
}

const withTrigger = await connect('with-trigger', portWith, programs);
const withoutTrigger = await connect('without-trigger', portWithout, 0);
const times = { with: [], without: [] };
try {
	// The first recording of each instance loads the encoder and the muxer: it is not counted.
	await recordOnce(withTrigger);
	await recordOnce(withoutTrigger);
	for (let pair = 0; pair < pairs; pair++) {
		const order = pair % 2 ? ['without', 'with'] : ['with', 'without'];
		for (const way of order)
			times[way].push(await recordOnce(way === 'with' ? withTrigger : withoutTrigger));
		console.log(`pair ${pair + 1}: with ${times.with[pair].toFixed(1)} ms, without ${times.without[pair].toFixed(1)} ms`);
	}
} catch (error) {
	fail(error.message);
}
await withTrigger.obs.disconnect();
await withoutTrigger.obs.disconnect();

const name = 'output-start/recording';
writeFileSync(out, JSON.stringify({
	benchmarks: [{
		name, run_name: name, run_type: 'aggregate', aggregate_name: 'median', time_unit: 'ms',
		real_time: median(times.with), without_ms: median(times.without), pairs, programs,
		samples_ms: times.with, samples_without_ms: times.without,
	}],
}, null, 1));
console.log(`medians: with ${median(times.with).toFixed(1)} ms, without ${median(times.without).toFixed(1)} ms`);
