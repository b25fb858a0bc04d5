#!/usr/bin/env node
// The icnsmake command.
'use strict';
require('./run.js')('icnsmake');
